#pragma once
// Templates: named builders that make a fresh object hierarchy, registered by content.
// A TemplateRef names one, or points at a live object to copy.

#include "Ref.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nagar {

class SceneObject;

// Fills in a fresh root (already named after the template): children, components, values.
using TemplateBuilder = std::function<void(SceneObject& root)>;

class TemplateLibrary {
public:
    // Registering a name again replaces the builder.
    void Register(std::string name, TemplateBuilder builder);
    const TemplateBuilder* Find(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }
    std::vector<std::string> Names() const;
    // True the first time a missing name is asked for, so it is reported once.
    bool FirstMiss(const std::string& name) { return missed_.insert(name).second; }

private:
    std::map<std::string, TemplateBuilder, std::less<>> builders_;
    std::set<std::string> missed_;
};

struct TemplateRef {
    std::string name;          // a registered template...
    Ref<SceneObject> live;     // ...or a live hierarchy to copy

    TemplateRef() = default;
    TemplateRef(std::string n) : name(std::move(n)) {}
    TemplateRef(const char* n) : name(n) {}
    static TemplateRef Of(SceneObject& original);
    bool empty() const { return name.empty() && !live; }
};

} // namespace nagar
