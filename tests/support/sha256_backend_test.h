#pragma once

#include "utils/sha256_compressor.h"

#include <gtest/gtest.h>

#include <string>

// A test run once per SHA-256 backend. The extensions' run is skipped, with the reason,
// only on a CPU without them: on one that has them, extensions that fail their
// self-test fall back to OpenSSL, and the tests that check the backend fail.
class Sha256BackendTest : public testing::TestWithParam<Sha256Compressor::Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Sha256Compressor::Backend::ShaExtensions
            && !Sha256Compressor::cpuHasShaExtensions())
            GTEST_SKIP() << "this CPU lacks the SHA extensions";
    }
};

inline auto allSha256Backends()
{
    return testing::Values(Sha256Compressor::Backend::OpenSsl,
                           Sha256Compressor::Backend::ShaExtensions);
}

inline std::string sha256BackendName(const testing::TestParamInfo<Sha256Compressor::Backend>& info)
{
    return info.param == Sha256Compressor::Backend::OpenSsl ? "OpenSsl" : "ShaExtensions";
}
