/*
 * Reads and writes a material's textures, colours and numbers by property name. Built-in names are
 * routed to the public fields, so a named write and a direct field edit act on the same value.
 * Other names go to three private maps, one per value type.
 */
#include "Material.h"

namespace nagar {

void Material::SetTexture(std::string_view slot, std::shared_ptr<Texture> texture) {
    if (slot == "_MainTex")
        mainTexture = std::move(texture);
    else if (slot == "_Illum" || slot == "_EmissionMap")
        illumTexture = std::move(texture);
    else
        textures_[std::string(slot)] = std::move(texture);
}

std::shared_ptr<Texture> Material::GetTexture(std::string_view slot) const {
    if (slot == "_MainTex") return mainTexture;
    if (slot == "_Illum" || slot == "_EmissionMap") return illumTexture;
    // The maps' std::less<> comparator lets a string_view be looked up without building a
    // std::string.
    auto it = textures_.find(slot);
    return it == textures_.end() ? nullptr : it->second;
}

void Material::SetColor(std::string_view property, const Vec4& value) {
    if (property == "_Color")
        color = value;
    else if (property == "_EmissionColor")
        emissionColor = value;
    else
        colors_[std::string(property)] = value;
}

Vec4 Material::GetColor(std::string_view property) const {
    if (property == "_Color") return color;
    if (property == "_EmissionColor") return emissionColor;
    auto it = colors_.find(property);
    return it == colors_.end() ? Vec4{} : it->second;
}

void Material::SetFloat(std::string_view property, float value) { floats_[std::string(property)] = value; }

float Material::GetFloat(std::string_view property, float fallback) const {
    auto it = floats_.find(property);
    return it == floats_.end() ? fallback : it->second;
}

// Built-in names report true even while their texture is null. Other names count once set, in
// whichever map, including a slot set to a null texture.
bool Material::HasProperty(std::string_view property) const {
    if (property == "_MainTex" || property == "_Illum" || property == "_EmissionMap" ||
        property == "_Color" || property == "_EmissionColor")
        return true;
    return textures_.count(property) || colors_.count(property) || floats_.count(property);
}

} // namespace nagar
