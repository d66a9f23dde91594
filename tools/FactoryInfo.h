#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace zarnak::host
{

// What a VST3 bundle's factory (GetPluginFactory) tells a host before any instance exists.
struct FactoryClass
{
    std::array<juce::uint32, 4> classId {};  // the four words of the class identifier, each read big-endian
    juce::String category, name, vendor, version, sdkVersion, subCategories;
    int cardinality = 0;
    juce::uint32 classFlags = 0;
};

struct FactoryInfo
{
    juce::String vendor, url, email;
    int flags = 0;
    std::vector<FactoryClass> classes;
};

// Reads the factory of the bundle's module. The module must be loaded already (a HostSession on the bundle
// keeps it loaded); false with a reason otherwise.
bool readFactoryInfo (const juce::File& bundle, FactoryInfo& info, juce::String& error);

// The bundle's module file for this platform (Contents/x86_64-linux/<name>.so).
juce::File moduleFileOf (const juce::File& bundle);

}  // namespace zarnak::host
