#pragma once

#include <QByteArray>

#include <array>

// The Fortuna generator: AES-256 in counter mode over a 128-bit counter, keyed with a
// seed, taking a fresh key from its own output after every request, so that output
// already handed out cannot be recomputed from the generator's later state.
class Fortuna {
public:
    // `seed` is the 32-byte key, drawn by the caller from the operating system.
    explicit Fortuna(const QByteArray& seed);
    ~Fortuna();
    Fortuna(const Fortuna&) = delete;
    Fortuna& operator=(const Fortuna&) = delete;

    QByteArray generate(int count);

    // 32 bytes from the operating system's secure random source.
    static QByteArray systemSeed();

private:
    QByteArray _blocks(int count);

    std::array<unsigned char, 32> _key{};
    std::array<unsigned char, 16> _counter{};
};
