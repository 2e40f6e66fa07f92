#ifndef MODVERSIONRECORD_H
#define MODVERSIONRECORD_H

#include <cstdint>

// The version resource of a module on a system without resource sections: a record that the
// build places in the executable and that CModVersionInfo finds again by its signature. The
// check word tells a real record from a stray copy of the signature bytes.
struct CModVersionRecord
{
    enum Flags : std::uint32_t { Prerelease = 0x2 };

    char signature[16];
    std::uint32_t fields[4];
    std::uint32_t flags;
    std::uint32_t check;

    static constexpr char signatureText[17] = "NeroviaModVer\x01\x02\x03";

    static constexpr std::uint32_t checkOf(const std::uint32_t (&f)[4], std::uint32_t flags)
    {
        return ~(f[0] * 0x01000193u ^ f[1] * 0x00010001u ^ f[2] * 0x00000101u ^ f[3] ^ flags
            ^ 0x5a5aa5a5u);
    }
};

static_assert(sizeof(CModVersionRecord) == 40, "the record layout is part of the file format");

#endif // MODVERSIONRECORD_H
