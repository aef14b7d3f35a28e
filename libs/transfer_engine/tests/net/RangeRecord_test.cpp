#include "../../src/RangeRecord.h"

#include <gtest/gtest.h>

namespace te {
namespace {

RangeRecord Sample() {
    RangeRecord record;
    record.size = 5000;
    record.validator = "etag:\"one two\" sum 1";
    record.boot = "b1";
    record.written.Add(0, 1000);
    record.written.Add(3000, 4000);
    record.synced.Add(0, 500);
    return record;
}

TEST(RangeRecordTest, ReadsBackWhatItWroteAfterTheUrlLine) {
    const std::string text = FormatConfig("http://127.0.0.1/f", Sample());
    const ConfigText config = ParseConfig(text);
    EXPECT_EQ(config.urlLine, "http://127.0.0.1/f");
    ASSERT_EQ(config.state, ConfigText::Record::kValid);
    EXPECT_EQ(config.record.size, 5000u);
    EXPECT_EQ(config.record.validator, Sample().validator);
    EXPECT_EQ(config.record.written, Sample().written);
    // Written ranges count in their own boot only; after a restart of the
    // machine only the synced ones.
    EXPECT_EQ(config.record.Trusted("b1"), Sample().written);
    EXPECT_EQ(config.record.Trusted("b2"), Sample().synced);
}

TEST(RangeRecordTest, TellsAMissingRecordFromADamagedOne) {
    const std::string whole = FormatConfig("http://h/f", Sample());
    std::string flipped = whole;
    flipped[flipped.find("3000")] = '2';
    struct Case {
        const char* name;
        std::string text;
        ConfigText::Record state;
    } cases[] = {
        {"the URL alone", "http://h/f", ConfigText::Record::kNone},
        {"the URL and its newline", "http://h/f\n", ConfigText::Record::kNone},
        // A shorter record written over a longer one before the cut: the tail is ignored.
        {"an old tail after the checksum", whole + "3000-4000\nsum 00\n",
         ConfigText::Record::kValid},
        {"cut short", whole.substr(0, whole.size() - 10), ConfigText::Record::kDamaged},
        {"a changed digit", flipped, ConfigText::Record::kDamaged},
        {"no checksum", "http://h/f\ntorvane-ranges 1\nsize 1\n", ConfigText::Record::kDamaged},
        {"not a record", "http://h/f\nsomething else\n", ConfigText::Record::kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseConfig(c.text).state, c.state);
        EXPECT_EQ(ParseConfig(c.text).urlLine, "http://h/f");
    }
    // A range past the size is refused even with a matching checksum.
    RangeRecord past = Sample();
    past.size = 3500;
    EXPECT_EQ(ParseConfig(FormatConfig("u", past)).state, ConfigText::Record::kDamaged);
}

}  // namespace
}  // namespace te
