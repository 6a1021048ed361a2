#include "utils/secret_bytes.h"

#include "utils/miner_error.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <utility>

void requireSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw MinerError(QStringLiteral("The cryptography library could not be initialised"));
}

SecretBytes::SecretBytes(std::size_t size) : _size(size)
{
    requireSodium();
    if (size == 0)
        return;
    _data = static_cast<unsigned char*>(sodium_malloc(size));
    if (!_data)
        throw std::bad_alloc();
}

SecretBytes SecretBytes::fromBytes(const QByteArray& bytes)
{
    SecretBytes secret(std::size_t(bytes.size()));
    if (!bytes.isEmpty())
        std::memcpy(secret.data(), bytes.constData(), secret.size());
    return secret;
}

SecretBytes SecretBytes::random(std::size_t size)
{
    SecretBytes secret(size);
    randombytes_buf(secret.data(), size);
    return secret;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : _data(std::exchange(other._data, nullptr)), _size(std::exchange(other._size, 0))
{
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        _release();
        _data = std::exchange(other._data, nullptr);
        _size = std::exchange(other._size, 0);
    }
    return *this;
}

SecretBytes::~SecretBytes()
{
    _release();
}

void SecretBytes::_release()
{
    // sodium_free wipes the bytes before it unlocks and frees them.
    if (_data)
        sodium_free(_data);
    _data = nullptr;
    _size = 0;
}

QByteArray SecretBytes::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char*>(_data), qsizetype(_size));
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), std::size_t(bytes.size())); // data() detaches: wipes our copy
    bytes.clear();
}
