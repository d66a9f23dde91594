#pragma once

#include "HostSession.h"

#include <gtest/gtest.h>

namespace zarnak::test
{

inline juce::File builtBundle() { return juce::File (ZARNAK_BUNDLE_PATH); }

// A fresh instance of the built bundle, loaded through the VST3 host as a host would load it.
inline std::unique_ptr<host::HostSession> loadBundle()
{
    juce::String error;
    auto session = host::HostSession::load (builtBundle(), error);
    EXPECT_NE (session, nullptr) << error;
    return session;
}

} // namespace zarnak::test
