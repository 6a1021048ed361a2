#pragma once

#include <QByteArray>

#include <cstddef>

// Key material in locked memory: kept out of swap and core dumps, fenced by guard
// pages, and wiped when it goes. Move-only, so a key has one owner.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size);
    // Copies `bytes` in; the caller wipes its own copy.
    static SecretBytes fromBytes(const QByteArray& bytes);
    // `size` bytes from the operating system's secure random source.
    static SecretBytes random(std::size_t size);
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes();

    unsigned char* data() { return _data; }
    const unsigned char* data() const { return _data; }
    std::size_t size() const { return _size; }
    bool isEmpty() const { return _size == 0; }
    // An ordinary copy, for the moments a key must be written out (then wiped).
    QByteArray toByteArray() const;

private:
    void _release();

    unsigned char* _data = nullptr;
    std::size_t _size = 0;
};

// Wipes a QByteArray that held a secret, before it is freed.
void wipe(QByteArray& bytes);
// Makes sure libsodium is set up; throws MinerError when it cannot be.
void requireSodium();
