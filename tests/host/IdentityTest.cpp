/*
 * Checks the identity the built bundle shows a host in two ways: the raw factory and class entries
 * read from the module, and the description and processor properties the framework's VST3 host
 * builds from them. Each test first loads a fresh instance, so a bundle that cannot load fails
 * before any field is compared.
 */
#include "FactoryInfo.h"
#include "HostFixture.h"

namespace
{
using namespace zarnak;

TEST (IdentityTest, FactoryNamesTheVendorAndBothClasses)
{
    auto session = test::loadBundle();
    ASSERT_NE (session, nullptr);

    host::FactoryInfo factory;
    juce::String error;
    // The factory is read from the bundle's path, apart from the session just loaded; on failure
    // its error text is printed.
    ASSERT_TRUE (host::readFactoryInfo (test::builtBundle(), factory, error)) << error;

    EXPECT_EQ (factory.vendor, "Tarnwick");
    EXPECT_EQ (factory.url, "");
    EXPECT_EQ (factory.email, "");
    EXPECT_EQ (factory.flags, 16);  // kUnicode
    // Exactly two classes, processor first and controller second, which the loop relies on when it
    // indexes categories and secondWords.
    ASSERT_EQ (factory.classes.size(), 2u);

    const char* categories[] = { "Audio Module Class", "Component Controller Class" };
    // Only the second word of the class id differs between the two classes; the other three words
    // are checked as equal for both.
    const juce::uint32 secondWords[] = { 0x9182FAEB, 0x1234ABCD };

    for (size_t index = 0; index < 2; ++index)
    {
        const auto& entry = factory.classes[index];
        SCOPED_TRACE (entry.category);
        EXPECT_EQ (entry.category, categories[index]);
        EXPECT_EQ (entry.name, "Zarnak");
        EXPECT_EQ (entry.vendor, "Tarnwick");
        EXPECT_EQ (entry.version, "0.2.2");
        EXPECT_EQ (entry.subCategories, "Fx|Distortion");
        // 0x7FFFFFFF is the SDK's kManyInstances cardinality.
        EXPECT_EQ (entry.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (entry.classFlags, 0u);
        EXPECT_EQ (entry.classId[0], 0xABCDEF01u);
        EXPECT_EQ (entry.classId[1], secondWords[index]);
        EXPECT_EQ (entry.classId[2], 0x546E776Bu);  // "Tnwk"
        EXPECT_EQ (entry.classId[3], 0x5A726E6Bu);  // "Zrnk"
        // The SDK that the framework version in use compiles against (it reports itself, e.g. "VST 3.7.2").
        EXPECT_TRUE (entry.sdkVersion.startsWith ("VST 3.")) << entry.sdkVersion;
    }
}

TEST (IdentityTest, DescriptionAsTheHostListsIt)
{
    auto session = test::loadBundle();
    ASSERT_NE (session, nullptr);
    // The description is the one the framework's host builds from the class entries checked above.
    const auto& description = session->description();

    EXPECT_EQ (description.name, "Zarnak");
    EXPECT_EQ (description.manufacturerName, "Tarnwick");
    EXPECT_EQ (description.version, "0.2.2");
    EXPECT_EQ (description.category, "Fx|Distortion");
    EXPECT_FALSE (description.isInstrument);

    auto& plugin = session->plugin();
    EXPECT_EQ (plugin.getName(), "Zarnak");
    EXPECT_EQ (plugin.getLatencySamples(), 0);
    EXPECT_FALSE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_FALSE (plugin.supportsDoublePrecisionProcessing());
    // Two channels each way: the stereo buses the plug-in starts with.
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);
}

}  // namespace
