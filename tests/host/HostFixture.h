#pragma once

#include "HostSession.h"
#include "SameSamples.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cstring>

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

// The XML text of a processor chunk or of a host's state (after the 8-byte header, up to the first zero byte).
inline juce::String chunkText (const juce::MemoryBlock& chunk)
{
    if (chunk.getSize() <= 8)
        return {};
    const auto* text = static_cast<const char*> (chunk.getData()) + 8;
    return juce::String::fromUTF8 (text, (int) strnlen (text, chunk.getSize() - 8));
}

inline bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b) { return a == b; }

// Signals are kept short: the suite also runs under the sanitizers, where every block costs far more.
#if defined(ZARNAK_SANITIZED)
inline constexpr int shortSignalSamples = 1200;
#else
inline constexpr int shortSignalSamples = 4800;
#endif

}  // namespace zarnak::test
