#include "types_qim/physics.h"

#include <array>
#include <optional>
#include <string>

#include "types_qim/ascii_case.h"
#include "types_qim/number_rules.h"
#include "types_qim/type_errors.h"

namespace qiml::types_qim {
namespace {

struct UnitEntry {
    std::string_view display_name;
    PrimitiveType::Kind base;
};

constexpr PrimitiveType::Kind F64 = PrimitiveType::F64;
constexpr PrimitiveType::Kind I32 = PrimitiveType::I32;

// Longer than every accepted form once folded; a longer name matches nothing.
constexpr std::size_t kMaxFoldedName = 32;

// Indexed by PhysicsTypes::Kind.
constexpr UnitEntry kUnits[] = {
    {"meter", F64},
    {"kilogram", F64},
    {"second", F64},
    {"ampere", F64},
    {"kelvin", F64},
    {"mole", F64},
    {"candela", F64},
    {"squareMeter", F64},
    {"cubicMeter", F64},
    {"meterPerSecond", F64},
    {"meterPerSecondSquared", F64},
    {"radianPerSecond", F64},
    {"radianPerSecondSquared", F64},
    {"hertz", F64},
    {"kilogramPerCubicMeter", F64},
    {"kilogramMeterPerSecond", F64},
    {"newton", F64},
    {"newtonMeter", F64},
    {"pascal", F64},
    {"joule", F64},
    {"watt", F64},
    {"newtonPerMeter", F64},
    {"dimensionless", F64},
    {"kilogramSquareMeter", F64},
    {"joulePerKilogramKelvin", F64},
    {"joulePerKilogram", F64},
    {"joulePerKelvin", F64},
    {"coulomb", F64},
    {"volt", F64},
    {"ohm", F64},
    {"ohmMeter", F64},
    {"farad", F64},
    {"voltPerMeter", F64},
    {"tesla", F64},
    {"weber", F64},
    {"henry", F64},
    {"dioptre", F64},
    {"percentage", F64},
    {"becquerel", F64},
    {"gray", F64},
    {"sievert", F64},
    {"electronVolt", F64},
    {"barn", F64},
    {"lightYear", F64},
    {"parsec", F64},
    {"astronomicalUnit", F64},
    {"hubbleConstant", F64},
    {"siemens", F64},
    {"coulombPerCubicMeter", F64},
    {"coulombPerSquareMeter", F64},
    {"faradPerMeter", F64},
    {"henryPerMeter", F64},
    {"amperePerMeter", F64},
    {"amperePerSquareMeter", F64},
    {"voltPerKelvin", F64},
    {"pascalSecond", F64},
    {"squareMeterPerSecond", F64},
    {"newtonSecond", F64},
    {"newtonPerCubicMeter", F64},
    {"jouleSecond", F64},
    {"kilogramPerMole", F64},
    {"cubicMeterPerKilogram", F64},
    {"meterPerCubicSecond", F64},
    {"lumen", F64},
    {"lux", F64},
    {"lumenSecond", F64},
    {"candelaPerSquareMeter", F64},
    {"wattPerSteradian", F64},
    {"wattPerSquareMeter", F64},
    {"wattPerMeterKelvin", F64},
    {"joulePerSquareMeter", F64},
    {"radian", F64},
    {"steradian", F64},
    {"bit", I32},
    {"decibel", F64},
    {"katal", F64},
    {"molePerCubicMeter", F64},
    {"newtonPerMeterSquared", F64},
    {"joulePerMole", F64},
    {"joulePerMoleKelvin", F64},
    {"kelvinPerWatt", F64},
    {"kilogramPerSecond", F64},
    {"cubicMeterPerSecond", F64},
    {"inverseMeter", F64},
    {"newtonPerCoulomb", F64},
    {"weberPerMeter", F64},
    {"teslaSquareMeter", F64},
    {"arcDegree", F64},
    {"arcMinute", F64},
    {"arcSecond", F64},
    {"bar", F64},
    {"millimeterOfMercury", F64},
    {"atmosphere", F64},
    {"torr", F64},
    {"poise", F64},
    {"stokes", F64},
    {"sverdrup", F64},
    {"rayl", F64},
    {"gal", F64},
    {"maxwell", F64},
    {"gauss", F64},
    {"oersted", F64},
    {"gilbert", F64},
    {"franklin", F64},
    {"debye", F64},
    {"angstrom", F64},
    {"lambert", F64},
    {"phot", F64},
    {"stilb", F64},
    {"kayser", F64},
    {"calorie", F64},
    {"britishThermalUnit", F64},
    {"langley", F64},
    {"fahrenheit", F64},
    {"celsius", F64},
    {"rankine", F64},
    {"curie", F64},
    {"roentgen", F64},
    {"rutherford", F64},
    {"fermi", F64},
    {"dalton", F64},
    {"byte", I32},
    {"baud", I32},
    {"erlang", F64},
    {"metabolicEquivalent", F64},
    {"jansky", F64},
    {"machNumber", F64},
    {"knots", F64},
    {"nauticalMile", F64},
    {"horsepower", F64},
};
static_assert(std::size(kUnits) == PhysicsTypes::kUnitCount);

// The forms a name is matched in: every display name lower-cased, then
// "atomicmassunit" for Dalton.
struct FoldedName {
    char bytes[kMaxFoldedName] = {};
    std::size_t size = 0;
    std::uint8_t unit = 0;
    constexpr std::string_view view() const { return {bytes, size}; }
};

constexpr FoldedName fold_display_name(std::string_view display_name, std::uint8_t unit) {
    FoldedName folded;
    for (char c : display_name) folded.bytes[folded.size++] = ascii_lower(c);
    folded.unit = unit;
    return folded;
}

constexpr auto kFoldedNames = [] {
    std::array<FoldedName, std::size(kUnits) + 1> names{};
    for (std::size_t i = 0; i < std::size(kUnits); ++i) {
        names[i] = fold_display_name(kUnits[i].display_name, static_cast<std::uint8_t>(i));
    }
    names.back() = fold_display_name("atomicmassunit", static_cast<std::uint8_t>(PhysicsTypes::Dalton));
    return names;
}();

constexpr bool all_forms_distinct() {
    for (std::size_t i = 0; i < kFoldedNames.size(); ++i) {
        for (std::size_t j = i + 1; j < kFoldedNames.size(); ++j) {
            if (kFoldedNames[i].view() == kFoldedNames[j].view()) return false;
        }
    }
    return true;
}
static_assert(all_forms_distinct(), "a name must match at most one unit");

// The length and four bytes decide the slot: cheap, and over these 131
// forms it averages 1.2 probes (4 at worst).
constexpr std::size_t slot_of(std::string_view text) {
    const std::size_t n = text.size();
    if (n < 2) return n;
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
    std::uint32_t x = static_cast<std::uint32_t>(n) * 0x9E3779B1u;
    x ^= byte(0) ^ (byte(n / 2) << 8) ^ (byte(n - 1) << 16) ^ (byte(n - 2) << 24);
    return (x * 0x85EBCA6Bu) >> 23;
}

// Open addressing over the folded names, built at compile time; a quarter
// full, so a lookup is one hash and usually one comparison.
constexpr std::size_t kSlotCount = 512;  // slot_of gives 9 bits
constexpr std::uint8_t kEmptySlot = 0xFF;
constexpr auto kSlots = [] {
    std::array<std::uint8_t, kSlotCount> slots{};
    for (auto& slot : slots) slot = kEmptySlot;
    for (std::size_t i = 0; i < kFoldedNames.size(); ++i) {
        std::size_t at = slot_of(kFoldedNames[i].view());
        while (slots[at] != kEmptySlot) at = (at + 1) % kSlotCount;
        slots[at] = static_cast<std::uint8_t>(i);
    }
    return slots;
}();

std::optional<PhysicsTypes::Kind> find_folded(std::string_view folded) {
    for (std::size_t at = slot_of(folded); kSlots[at] != kEmptySlot; at = (at + 1) % kSlotCount) {
        const FoldedName& candidate = kFoldedNames[kSlots[at]];
        if (candidate.view() == folded) return static_cast<PhysicsTypes::Kind>(candidate.unit);
    }
    return std::nullopt;
}

// Lower-cases `name` and drops "_" and "-" into `out`. False when no unit
// can match: the result is too long, or it keeps a non-ASCII character. The
// Unicode lower-case mapping takes only U+212A KELVIN SIGN to ASCII alone
// ("k"); every other non-ASCII character stays non-ASCII (U+0130 becomes "i"
// plus a combining dot), and all unit names are ASCII.
bool fold_name(std::string_view name, char (&out)[kMaxFoldedName], std::size_t& length) {
    length = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '_' || c == '-') continue;
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (name.substr(i, 3) != "\xE2\x84\xAA") return false;
            c = 'k';
            i += 2;
        }
        if (length == kMaxFoldedName) return false;
        out[length++] = ascii_lower(c);
    }
    return true;
}

}  // namespace

Result<PhysicsTypes> PhysicsTypes::from_name(std::string_view name) {
    char buffer[kMaxFoldedName];
    std::size_t length = 0;
    if (fold_name(name, buffer, length)) {
        if (auto unit = find_folded(std::string_view(buffer, length))) return PhysicsTypes(*unit);
    }
    return detail::unknown_name(name, "physics types", "Unknown physics type",
                                "Physics type " + detail::quoted(name) + " is not recognized",
                                "Check the type name or use a built-in physics unit");
}

std::string_view PhysicsTypes::display_name() const { return kUnits[static_cast<std::size_t>(kind_)].display_name; }

PrimitiveType PhysicsTypes::base_type() const { return kUnits[static_cast<std::size_t>(kind_)].base; }

Status PhysicsTypes::validate(std::string_view value, const ExecutionContext&) const { return check(value); }

Status PhysicsTypes::check(std::string_view value) const {
    if (base_type() == PrimitiveType::I32) {
        if (is_i32_text(value)) return {};
        return detail::invalid_value(detail::quoted(value) + " is not a valid integer", "integer value",
                                     "Invalid unit value",
                                     "Unit " + std::string(display_name()) + " requires an integer, got " +
                                         detail::quoted(value),
                                     "Use integer notation: 42, -100, etc.");
    }
    if (is_f64_text(value)) return {};
    return detail::invalid_value(detail::quoted(value) + " is not a valid number", "floating-point number",
                                 "Invalid unit value",
                                 "Unit " + std::string(display_name()) + " requires a number, got " +
                                     detail::quoted(value),
                                 "Use numeric notation: 3.14, 2.0, -1.5, etc.");
}

}  // namespace qiml::types_qim
