#include "StateChunk.h"
#include "FactoryPresets.h"
#include "ParameterFixture.h"

#include <cstring>
#include <string>

namespace brackwen
{
namespace
{
using zarnak::test::ParametersTest;

// A chunk in the framework's wrapping around any text; the length field defaults to the text's length.
juce::MemoryBlock wrap (const std::string& text, std::int64_t lengthField = -1)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.write ("VC2!", 4);
        out.writeInt (static_cast<int> (lengthField < 0 ? static_cast<std::int64_t> (text.size()) : lengthField));
        out.write (text.data(), text.size());
        out.writeByte (0);
    }
    return block;
}

class StateChunkTest : public ParametersTest
{
protected:
    // The text of a saved program 12; each case starts from program 5 and must restore program 12 or nothing.
    void SetUp() override
    {
        parameters.apply (factoryPresets[12].settings, false, 12);
        juce::MemoryBlock saved;
        writeStateChunk (parameters, saved);
        savedText.assign (static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9);
        parameters.apply (factoryPresets[5].settings, false, 5);
    }

    // True when restored (program 12), false when nothing changed at all.
    bool read (const void* data, int size)
    {
        const auto before = state();
        const auto publishedBefore = publications();
        const auto restored = readStateChunk (parameters, data, size);

        if (restored)
        {
            EXPECT_EQ (state().factoryProgram, 12);
            parameters.apply (factoryPresets[5].settings, false, 5);
        }
        else
        {
            EXPECT_EQ (publications(), publishedBefore);
            const auto after = state();
            EXPECT_EQ (after.factoryProgram, before.factoryProgram);
            EXPECT_EQ (std::memcmp (after.values.data(), before.values.data(), sizeof (after.values)), 0);
        }
        return restored;
    }

    bool read (const juce::MemoryBlock& chunk) { return read (chunk.getData(), static_cast<int> (chunk.getSize())); }

    std::string withRootAttribute (const std::string& value) const
    {
        auto text = savedText;
        text.insert (text.find (" stateVersion="), " note=\"" + value + "\"");
        return text;
    }

    std::string withContent (const std::string& content) const
    {
        auto text = savedText;
        text.insert (text.rfind ("</BrackwenState>"), content);
        return text;
    }

    std::string savedText;
};

TEST_F (StateChunkTest, FramingAndSizeLimits)
{
    const auto chunk = wrap (savedText);
    EXPECT_TRUE (read (chunk));

    EXPECT_FALSE (read (nullptr, 100));
    EXPECT_FALSE (read (chunk.getData(), 0));
    EXPECT_FALSE (read (chunk.getData(), -1));
    EXPECT_FALSE (read (chunk.getData(), 8));

    auto badMagic = chunk;
    static_cast<char*> (badMagic.getData())[3] = '?';
    EXPECT_FALSE (read (badMagic));

    EXPECT_FALSE (read (wrap (savedText, 0)));
    EXPECT_FALSE (read (wrap (savedText, 0x80000000)));
    EXPECT_FALSE (read (chunk.getData(), 500));  // cut short: the XML is incomplete

    // The framework's reader takes the smaller of the length field and the data; both readings stay accepted.
    EXPECT_TRUE (read (wrap (savedText, static_cast<std::int64_t> (savedText.size()) + 100)));

    // Padding after the zero byte: accepted up to 2^20 bytes in all.
    auto padded = chunk;
    padded.setSize (static_cast<size_t> (maxStateChunkBytes), true);
    EXPECT_TRUE (read (padded));
    padded.setSize (static_cast<size_t> (maxStateChunkBytes) + 1, true);
    EXPECT_FALSE (read (padded));
}

// Texts on which the framework's XML reader reads past its text, loops for good, takes quadratic time or
// recurses without bound are refused before it sees them; everything a well-formed document of ours may hold
// still passes.
TEST_F (StateChunkTest, TextsUnsafeForTheXmlReaderAreRefused)
{
    std::string deep, fairlyDeep, manyElements;
    for (int i = 0; i < 300; ++i)
        deep = "<a>" + deep + "</a>";
    for (int i = 0; i < 100; ++i)
        fairlyDeep = "<a>" + fairlyDeep + "</a>";
    for (int i = 0; i < 9000; ++i)
        manyElements += "<x/>";

    const struct
    {
        const char* what;
        std::string text;
        bool accepted;
    } cases[] = {
        // Invalid UTF-8: the reader's character stepping can skip the terminating zero.
        { "lead byte ending the text", savedText + "\xF0", false },
        { "truncated sequence", withRootAttribute ("\xE2\x82"), false },
        { "lone continuation byte", withRootAttribute ("\x80"), false },
        { "overlong form", withRootAttribute ("\xC0\xAF"), false },
        { "surrogate", withRootAttribute ("\xED\xA0\x80"), false },
        { "beyond U+10FFFF", withRootAttribute ("\xF4\x90\x80\x80"), false },
        { "lead byte F5", withRootAttribute ("\xF5\x80\x80\x80"), false },
        { "valid non-ASCII", withRootAttribute ("\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"), true },

        // References: an unterminated hexadecimal one ends past the text; malformed ones make quadratic searches
        // for ';' or markup out of an entity's name.
        { "hexadecimal reference ending the text", savedText + "&#x4", false },
        { "reference without digits", withRootAttribute ("&#x;"), false },
        { "reference with 13 digits", withRootAttribute ("&#0000000000065;"), false },
        { "bare ampersand", withRootAttribute ("a & b"), false },
        { "ampersands in content", withContent ("&&&&&&&&"), false },
        { "entity name holding markup", withContent ("&<a>b;"), false },
        { "well-formed references", withRootAttribute ("&amp;&lt;&gt;&quot;&apos;&#x41;&#65;&#x10FFFF;&unknown;"),
          true },
        { "control characters as the framework writes them", withRootAttribute ("&#1;&#9;&#127;"), true },

        // Processing instructions after the declaration: one followed by text loops the reader for good.
        { "instruction then text", withContent ("<?x?>text"), false },
        { "instruction then element", withContent ("<?x?><a/>"), false },
        { "document type", "<!DOCTYPE BrackwenState>" + savedText, false },
        { "no declaration", savedText.substr (savedText.find ("<Brackwen")), true },
        { "comment, CDATA and line breaks", withContent ("\n<!-- note -->\r\n<![CDATA[x]]>\n"), true },

        // Nesting and size: bounded recursion and bounded work in the framework's string pool.
        { "300 nested elements", withContent (deep), false },
        { "100 nested elements", withContent (fairlyDeep), true },
        { "9000 elements", withContent (manyElements), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (read (wrap (c.text)), c.accepted);
    }
}

// Whatever the framework's writer puts into a chunk passes the screen: it escapes every character outside
// printable ASCII as a decimal reference.
TEST_F (StateChunkTest, EverythingTheFrameworkWritesIsAccepted)
{
    juce::String note;
    for (juce::juce_wchar c = 1; c < 0x80; ++c)
        note += juce::String::charToString (c);
    note += juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac\xef\xbf\xbd\xf0\x9d\x84\x9e\xf4\x8f\xbf\xbf"));

    parameters.apply (factoryPresets[12].settings, false, 12);
    auto tree = parameters.save();
    tree.setProperty ("note", note, nullptr);
    juce::ValueTree other ("OTHER");
    other.setProperty ("body", note, nullptr);
    tree.appendChild (other, nullptr);
    parameters.apply (factoryPresets[5].settings, false, 5);

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), chunk);

    EXPECT_EQ (stateTreeFromChunk (chunk.getData(), static_cast<int> (chunk.getSize()))["note"].toString(), note);
    EXPECT_TRUE (read (chunk));
}

}  // namespace
}  // namespace brackwen
