/*
 * Maps names to builders, handing out a pointer into the map, or null for an unknown name.
 */
#include "Template.h"

namespace nagar {

void TemplateLibrary::Register(std::string name, TemplateBuilder builder) {
    // Forgets an earlier miss, so FirstMiss would answer true for this name again.
    missed_.erase(name);
    builders_[std::move(name)] = std::move(builder);
}

const TemplateBuilder* TemplateLibrary::Find(std::string_view name) const {
    auto it = builders_.find(name);
    return it == builders_.end() ? nullptr : &it->second;
}

std::vector<std::string> TemplateLibrary::Names() const {
    std::vector<std::string> out;
    for (const auto& [name, b] : builders_) out.push_back(name);
    return out;
}

} // namespace nagar
