/*
 * Reads the VST3 factory description of a bundle's module that is already loaded in the process.
 * It finds the module file under Contents/x86_64-linux and takes a handle to it with RTLD_NOLOAD,
 * so nothing new gets loaded. It then calls GetPluginFactory and copies the factory's fields and
 * each class's fields into FactoryInfo. LoadedModule holds the factory reference and the handle,
 * so every return path releases both.
 */
#include "FactoryInfo.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

namespace zarnak::host
{

juce::File moduleFileOf (const juce::File& bundle)
{
    const auto directory = bundle.getChildFile ("Contents").getChildFile ("x86_64-linux");
    // Not recursive; when there are several .so files, the first one found is used.
    const auto modules = directory.findChildFiles (juce::File::findFiles, false, "*.so");
    return modules.isEmpty() ? juce::File() : modules.getFirst();
}

namespace
{
std::array<juce::uint32, 4> wordsOf (const Steinberg::TUID id)
{
    std::array<juce::uint32, 4> words {};

    for (size_t word = 0; word < 4; ++word)
        words[word] = juce::ByteOrder::bigEndianInt (id + 4 * word);

    return words;
}

juce::String textOf (const char* text, size_t capacity)
{
    // strnlen stops at the buffer's size, so a field that fills its buffer with no terminator is
    // still read only within it.
    return juce::String::fromUTF8 (text, static_cast<int> (strnlen (text, capacity)));
}

// Releases the factory reference and the module handle on every way out.
struct LoadedModule
{
    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;

    ~LoadedModule()
    {
        // The factory is released before dlclose, while the module's code is still mapped.
        if (factory != nullptr)
            factory->release();
        if (handle != nullptr)
            dlclose (handle);
    }
};
}  // namespace

bool readFactoryInfo (const juce::File& bundle, FactoryInfo& info, juce::String& error)
{
    const auto module = moduleFileOf (bundle);

    if (! module.existsAsFile())
    {
        error = "no module in " + bundle.getFullPathName();
        return false;
    }

    LoadedModule loaded;
    // RTLD_NOLOAD fails when the module is not in the process yet; a handle it does return is
    // closed again by LoadedModule.
    loaded.handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);

    if (loaded.handle == nullptr)
    {
        error = "the module is not loaded: " + module.getFullPathName();
        return false;
    }

    using GetFactory = Steinberg::IPluginFactory* (*) ();
    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (loaded.handle, "GetPluginFactory"));

    if (getFactory == nullptr || (loaded.factory = getFactory()) == nullptr)
    {
        error = "the module has no plug-in factory";
        return false;
    }

    Steinberg::PFactoryInfo factoryInfo {};
    loaded.factory->getFactoryInfo (&factoryInfo);
    info.vendor = textOf (factoryInfo.vendor, sizeof (factoryInfo.vendor));
    info.url = textOf (factoryInfo.url, sizeof (factoryInfo.url));
    info.email = textOf (factoryInfo.email, sizeof (factoryInfo.email));
    info.flags = factoryInfo.flags;
    // Cleared so that reading into the same info twice does not append the classes a second time.
    info.classes.clear();

    Steinberg::IPluginFactory2* factory2 = nullptr;
    loaded.factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2));

    for (Steinberg::int32 index = 0; index < loaded.factory->countClasses(); ++index)
    {
        FactoryClass entry;
        Steinberg::PClassInfo classInfo {};
        loaded.factory->getClassInfo (index, &classInfo);
        entry.classId = wordsOf (classInfo.cid);
        entry.category = textOf (classInfo.category, sizeof (classInfo.category));
        entry.name = textOf (classInfo.name, sizeof (classInfo.name));
        entry.cardinality = classInfo.cardinality;

        Steinberg::PClassInfo2 classInfo2 {};

        // Without IPluginFactory2, or when this call fails, the entry keeps empty strings and zero
        // flags.
        if (factory2 != nullptr && factory2->getClassInfo2 (index, &classInfo2) == Steinberg::kResultOk)
        {
            entry.vendor = textOf (classInfo2.vendor, sizeof (classInfo2.vendor));
            entry.version = textOf (classInfo2.version, sizeof (classInfo2.version));
            entry.sdkVersion = textOf (classInfo2.sdkVersion, sizeof (classInfo2.sdkVersion));
            entry.subCategories = textOf (classInfo2.subCategories, sizeof (classInfo2.subCategories));
            entry.classFlags = classInfo2.classFlags;
        }

        info.classes.push_back (entry);
    }

    if (factory2 != nullptr)
        factory2->release();

    return true;
}

}  // namespace zarnak::host
