#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "error/result.h"
#include "types_qim/primitive_type.h"
#include "types_qim/type_qim.h"

namespace qiml::types_qim {

// The 130 physical units. A unit names what a value measures; the value is
// a bare number (an integer for Bit, Byte and Baud).
class PhysicsTypes final : public TypeQIM {
public:
    enum class Kind : std::uint8_t {
        Meter, Kilogram, Second, Ampere, Kelvin, Mole, Candela, SquareMeter, CubicMeter, MeterPerSecond,
        MeterPerSecondSquared, RadianPerSecond, RadianPerSecondSquared, Hertz, KilogramPerCubicMeter,
        KilogramMeterPerSecond, Newton, NewtonMeter, Pascal, Joule, Watt, NewtonPerMeter, Dimensionless,
        KilogramSquareMeter, JoulePerKilogramKelvin, JoulePerKilogram, JoulePerKelvin, Coulomb, Volt, Ohm,
        OhmMeter, Farad, VoltPerMeter, Tesla, Weber, Henry, Dioptre, Percentage, Becquerel, Gray, Sievert,
        ElectronVolt, Barn, LightYear, Parsec, AstronomicalUnit, HubbleConstant, Siemens,
        CoulombPerCubicMeter, CoulombPerSquareMeter, FaradPerMeter, HenryPerMeter, AmperePerMeter,
        AmperePerSquareMeter, VoltPerKelvin, PascalSecond, SquareMeterPerSecond, NewtonSecond,
        NewtonPerCubicMeter, JouleSecond, KilogramPerMole, CubicMeterPerKilogram, MeterPerCubicSecond, Lumen,
        Lux, LumenSecond, CandelaPerSquareMeter, WattPerSteradian, WattPerSquareMeter, WattPerMeterKelvin,
        JoulePerSquareMeter, Radian, Steradian, Bit, Decibel, Katal, MolePerCubicMeter, NewtonPerMeterSquared,
        JoulePerMole, JoulePerMoleKelvin, KelvinPerWatt, KilogramPerSecond, CubicMeterPerSecond, InverseMeter,
        NewtonPerCoulomb, WeberPerMeter, TeslaSquareMeter, ArcDegree, ArcMinute, ArcSecond, Bar,
        MillimeterOfMercury, Atmosphere, Torr, Poise, Stokes, Sverdrup, Rayl, Gal, Maxwell, Gauss, Oersted,
        Gilbert, Franklin, Debye, Angstrom, Lambert, Phot, Stilb, Kayser, Calorie, BritishThermalUnit,
        Langley, Fahrenheit, Celsius, Rankine, Curie, Roentgen, Rutherford, Fermi, Dalton, Byte, Baud, Erlang,
        MetabolicEquivalent, Jansky, MachNumber, Knots, NauticalMile, Horsepower,
    };
    using enum Kind;
    static constexpr std::size_t kUnitCount = 130;

    PhysicsTypes(Kind kind) : kind_(kind) {}

    // Case-insensitive, ignoring "_" and "-" ("square_Meter"); "atomicmassunit"
    // also names Dalton. Anything else is NotFound with the name unchanged.
    static Result<PhysicsTypes> from_name(std::string_view name);

    Kind kind() const { return kind_; }
    // The unit's text form ("squareMeter"), used in its error messages.
    std::string_view display_name() const;

    PrimitiveType base_type() const override;
    Status validate(std::string_view value, const ExecutionContext& context) const override;
    // The same check; units never read the context.
    Status check(std::string_view value) const;

    friend bool operator==(PhysicsTypes a, PhysicsTypes b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

}  // namespace qiml::types_qim
