# Runs PROGRAM with ARGS (a ;-list) and fails unless it exits with EXPECT and prints each piece of
# OUTPUT (a ;-list) somewhere in stdout or stderr.
execute_process(COMMAND ${PROGRAM} ${ARGS} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL EXPECT)
    message(FATAL_ERROR "${PROGRAM} ${ARGS}: exit code ${code}, expected ${EXPECT}\n${out}${err}")
endif()
foreach(piece IN LISTS OUTPUT)
    string(FIND "${out}${err}" "${piece}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${PROGRAM} ${ARGS}: output lacks '${piece}'\n${out}${err}")
    endif()
endforeach()
