# Writes OUTPUT from TEMPLATE with NAGAR_VERSION and the commit of SOURCE_DIR, if it is a git
# checkout and git is there. Runs at every build so the commit is never stale; configure_file
# leaves OUTPUT untouched when nothing changed, so nothing is rebuilt then.
set(NAGAR_COMMIT "")
find_program(NAGAR_GIT git)
if(NAGAR_GIT AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${NAGAR_GIT}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
        RESULT_VARIABLE failed OUTPUT_VARIABLE commit ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed AND commit MATCHES "^[0-9a-f]+$")
        set(NAGAR_COMMIT "${commit}")
        # Uncommitted changes to tracked files make the build something no commit describes.
        execute_process(COMMAND "${NAGAR_GIT}" -C "${SOURCE_DIR}" diff --quiet HEAD --
            RESULT_VARIABLE dirty OUTPUT_QUIET ERROR_QUIET)
        if(dirty EQUAL 1)
            string(APPEND NAGAR_COMMIT "-dirty")
        endif()
    endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
