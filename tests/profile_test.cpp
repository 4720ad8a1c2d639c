// Machine profiles: what they build, and how they say what is wrong.
#include <gtest/gtest.h>

#include "profiles/profile.h"
#include "sim/standin.h"
#include "tests/support.h"

namespace {

// Names every profile text "m.toml", so the tests can spell out the start of a message, such as
// "m.toml:2:1:". Relative file names in the text are looked up in dir, which stays empty for
// profiles that name no files.
std::optional<sim::MachineConfig> load(const std::string& text, std::string& error, const std::string& dir = "") {
    return sim::loadProfileText(text, "m.toml", dir, error);
}

// Loads one profile that fills nearly every table, checks the resulting configuration field by
// field, then builds a machine from it to see that the bytes land in memory.
TEST(Profile, DescribesAWholeMachine) {
    std::string dir = testing_support::makeTempDir();
    // A single repeated value is enough here: the read at C0000h at the end of the test only has
    // to find 55h to show that this ROM was mapped.
    testing_support::writeFile(dir + "/video.bin", std::vector<uint8_t>(2048, 0x55));
    testing_support::writeFile(dir + "/disk.img", std::vector<uint8_t>(17 * 512, 0xE5));
    std::string error;
    auto m = load(R"(
name = "bench-xt"
description = "the XT on the bench"
cpu = "V20"
clock = "2025-10-05 14:03:09"
keys = "  "

[bios]
size = 16384
crc32 = "19F624A8"
model_byte = 0xFE
date = "11/08/82"
banner = "Turbo XT BIOS v2.5"

[option_rom]
size_byte = 0x10
crc32 = 0x36E44346

[[roms]]
address = "C000:0000"
file = "video.bin"

[[memory]]
address = "0040:0075"
bytes = [1]

[[memory]]
address = 0x500
text = "hi"

[vectors]
0D = "C800:0760"
13 = "C800:0256"

[drives.80]
geometry = [615, 4, 17]
image = "disk.img"

[disk]
diagnostics = false
faults = [ { function = 0x02, cylinder = 5, status = 0x10 } ]
)",
                  error, dir);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->name, "bench-xt");
    EXPECT_EQ(m->cpu, sim::CpuFamily::v20);
    ASSERT_TRUE(m->clock);
    EXPECT_EQ(m->clock->hour, 14);
    EXPECT_EQ(m->keys, "  ");
    ASSERT_EQ(m->bios.size(), 16384u);
    // In an image larger than 8 KB the forced CRC-32 covers the last 8 KB, not the whole. With
    // 16384 bytes that is the half from offset 8192.
    EXPECT_EQ(sim::crc32Of(m->bios.data() + 8192, 8192), 0x19F624A8u);
    // The model byte is the last but one of the image, so its offset follows the size: 16384 - 2
    // here.
    EXPECT_EQ(m->bios[16384 - 2], 0xFE);
    // The banner opens the last 8 KB of the image, not the image itself. Its text is 18 characters
    // long, hence the end of the range.
    EXPECT_EQ(std::string(m->bios.begin() + 8192, m->bios.begin() + 8192 + 18), "Turbo XT BIOS v2.5");
    // The size byte counts blocks of 512 bytes: 10h is 16 blocks, or 8192 bytes, and the CRC is
    // taken over all of them.
    EXPECT_EQ(sim::crc32Of(m->optionRom.data(), 8192), 0x36E44346u);
    ASSERT_EQ(m->extraRoms.size(), 1u);
    EXPECT_EQ(m->extraRoms[0].address, 0xC0000u);
    // Vector 0Dh is kept as a segment and an offset of its own and adds no patch, which is why
    // only three patches are counted below.
    EXPECT_EQ(m->int0dSegment, 0xC800);
    EXPECT_EQ(m->int0dOffset, 0x0760);
    // Two [[memory]] entries and vector 13h make three. The memory entries come first, so the
    // vector is at index 2.
    ASSERT_EQ(m->patches.size(), 3u);
    // 0040:0075 is 40h * 16 + 75h = 475h.
    EXPECT_EQ(m->patches[0].address, 0x475u);
    // An interrupt vector takes four bytes from address zero on, so number 13h has its entry at
    // 13h * 4 = 4Ch. The vector keys are read as hexadecimal.
    EXPECT_EQ(m->patches[2].address, 0x13u * 4);
    // Index 0 is drive 80h and index 1 is drive 81h. The profile describes only the first, so the
    // second must stay absent.
    EXPECT_TRUE(m->disk.drives[0].present);
    EXPECT_EQ(m->disk.drives[0].cylinders, 615);
    EXPECT_EQ(m->disk.drives[0].imagePath, dir + "/disk.img");
    EXPECT_FALSE(m->disk.drives[1].present);
    EXPECT_FALSE(m->disk.diagnostics);
    ASSERT_EQ(m->disk.faults.size(), 1u);
    // The cylinder of a fault is optional and has to be dereferenced. The profile gives one, and
    // the size check above must pass before this element is touched.
    EXPECT_EQ(*m->disk.faults[0].cylinder, 5);

    // The patches reach the memory map.
    testing_support::ProbeRun run(*m);
    // Building the machine is enough to apply the patches; the probe itself is not run here.
    EXPECT_EQ(run.pc.memory.read(0x475), 1);
    EXPECT_EQ(run.pc.memory.read(0x501), 'i');
    // Vector 13h is C800:0256, stored low byte first with the offset ahead of the segment: 4Ch and
    // 4Dh hold 56h 02h, 4Eh and 4Fh hold 00h C8h.
    EXPECT_EQ(run.pc.memory.read(0x4E), 0x00);
    EXPECT_EQ(run.pc.memory.read(0x4F), 0xC8);
    EXPECT_EQ(run.pc.memory.read(0xC0000), 0x55);
}

// Feeds the loader one faulty profile per row and checks that the message gives the place and the
// cause. The column is that of the offending key or value: in "model_byte = 300" the value starts
// after 13 characters, so column 14 is reported.
TEST(Profile, ErrorsNameLineColumnAndWhat) {
    std::string dir = testing_support::makeTempDir();
    // One byte more than the 131072 (128 KB) that a BIOS image may have.
    testing_support::writeFile(dir + "/big.bin", std::vector<uint8_t>(131073, 0));
    // 9000h bytes are more than the 8000h between C8000h and D0000h or between D0000h and D8000h,
    // so the overlap rows collide: from C8000h the image ends at C8000h + 9000h - 1 = D0FFFh.
    testing_support::writeFile(dir + "/rom.bin", std::vector<uint8_t>(0x9000, 0));
    // clang-format off
    const struct {
        // A C string ends at its first NUL when load takes it as a std::string, so a row cannot
        // test what follows such a byte.
        const char* text;
        // Compared as a substring, so a row may stop early where the rest of the message depends
        // on the temporary folder or on the parser's own wording.
        const char* expected;
    } cases[] = {
        {"", "m.toml:1:1: the profile is empty"},
        {"cpu = \"8088\"\nspeed = 4", "m.toml:2:1: unknown key 'speed'"},
        {"[bios]\nsise = 8192", "m.toml:2:1: unknown key 'sise' in [bios]"},
        {"cpus = \"v20\"", "m.toml:1:1: unknown key 'cpus'"},
        {"[disk]\nfaults = [{ function = 0x02, cylinder = 0, statuss = 0x20 }]",
         "m.toml:2:44: unknown key 'statuss' in [disk.faults]"},
        {"[disk]\nfaults = [{ function = 0x11, cylinder = 0, status = 0x20 }]",
         "m.toml:2:41: disk.faults.cylinder: a cylinder applies only to seeks (0x0C) and reads (0x02)"},
        {"[[memory]]\naddress = 0x500\nbytes = [1]\ntext = \"a\"",
         "m.toml:4:8: memory: an entry has 'bytes' or 'text', not both"},
        {"[[memory]]\naddress = 0x500", "m.toml:1:1: memory: an entry needs either 'bytes' or 'text'"},
        {"[vectors]\n0D = \"C800:0760\"\n1G = \"C800:0000\"", "m.toml:3:1: vectors: '1G' is not an interrupt number"},
        {"cpu = 8088", "m.toml:1:7: cpu: expected a string, found an integer"},
        {"cpu = \"z80\"", "m.toml:1:7: cpu: not a processor family"},
        {"[bios]\nmodel_byte = 300", "m.toml:2:14: bios.model_byte: 300 is outside 0 to 255"},
        {"[[memory]]\naddress = \"F000\"\nbytes = [1]", "m.toml:2:11: memory.address: bad address 'F000'"},
        {"[[memory]]\naddress = \"FFFF:FFFF\"\nbytes = [1]", "m.toml:2:11: memory.address: address 'FFFF:FFFF' lies beyond"},
        {"[vectors]\n0D = \"C800\"", "m.toml:2:6: vectors.0D: bad address 'C800'"},
        {"[bios]\nfile = \"big.bin\"", "m.toml:2:8: bios.file: '"},
        {"[bios]\nfile = \"missing.bin\"", "cannot open"},
        {"[bios]\nfile = \"x.bin\"\nsize = 4", "m.toml:3:8: bios: 'size' describes a stand-in image"},
        {"[bios]\ncrc32 = \"1234\"", "m.toml:2:9: bios.crc32: expected 8 hex digits"},
        // Errors of a value are pointed at it, with its key named.
        {"[[roms]]\naddress = \"C800:0000\"\nfile = \"rom.bin\"\n[option_rom]\nsize_byte = 16",
         "m.toml:2:11: roms.address: this image (C8000h-D0FFFh) overlaps the option ROM (C8000h-C9FFFh)"},
        {"[option_rom]\nsize_byte = 16\n[[roms]]\nfile = \"rom.bin\"\naddress = 0xD0000\n[[roms]]\nfile = \"rom.bin\"\n"
         "address = 0xD8000",
         "m.toml:8:11: roms.address: this image (D8000h-E0FFFh) overlaps an earlier roms entry (D0000h-D8FFFh)"},
        {"[[memory]]\naddress = 0xFFFFE\nbytes = [1, 2, 3]",
         "m.toml:2:11: memory.address: 3 bytes from FFFFEh reach past the first megabyte"},
        {"[drives.80]\ngeometry = [0, 4, 17]", "m.toml:2:13: drives.80.geometry (cylinders): 0 is outside 1 to 1024"},
        {"[drives.81]\ngeometry = [306, 4, 64]", "m.toml:2:21: drives.81.geometry (sectors): 64 is outside 1 to 63"},
        {"[bios]\nsize = 4096\ncrc32 = \"12345678\"",
         "m.toml:3:9: bios.crc32: a forced CRC-32 needs an image of at least 8 KB"},
        {"[bios]\nsize = 16\nbanner = \"a long banner text\"", "m.toml:3:10: bios.banner: "},
        {"[option_rom]\nsize_byte = 4\ntext = \"x\"\ntext_offset = 4000", "m.toml:3:8: option_rom.text: "},
        {"[drives.82]\npresent = true", "m.toml:1:9: drives: '82' is not a drive"},
        {"[drives.80]\ngeometry = [2000, 4, 17]", "m.toml:2:13: drives.80.geometry (cylinders): 2000 is outside 1 to 1024"},
        {"cpu = \"8088\"\ncpu = \"8086\"", "m.toml:2:7: Error while parsing key-value pair: cannot redefine existing string 'cpu'"},
        {"cpu = \"8088", "m.toml:1:"},
        {"\xff\xfe\x00\x01", "m.toml:1:"},
        // Letters beyond ASCII where the parser asks whether they are blanks.
        {"\"\xc3\xa9\" = 1", "m.toml:1:1: unknown key '\xc3\xa9'"},
        {"cpu = \"8088\" \xd1\xa4", "m.toml:1:"},
        {"cpu\xd1\xa4 = \"8088\"", "m.toml:1:"},
        // Linear addresses have five digits, as the report shows them; four are a segment's.
        {"[[memory]]\naddress = \"C800\"\nbytes = [1]", "m.toml:2:11: memory.address: bad address 'C800': expected hex SEG:OFF such as \"C800:0000\" or a linear address such as \"C8000\""},
        {"[[memory]]\naddress = \"1C8000\"\nbytes = [1]", "m.toml:2:11: memory.address: bad address '1C8000'"},
        // The PC's bytes: code page 437 has no such letter.
        {"[[memory]]\naddress = 0x500\ntext = \"na\xc3\xafve \xc5\x91\"", "m.toml:3:8: memory.text: '\xc5\x91' has no code page 437 character"},
        // Binary files and ROM images are told for what they are.
        {"cpu = \"8088\"\n\x01\x02", "m.toml:2:1: byte 01h: a binary file, not a machine profile (a TOML text); a ROM image goes to --bios or --option-rom"},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(load(c.text, error, dir)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << "profile:\n" << c.text << "\ngave: " << error;
        // The host prints an error as a single line, so no message may carry a line break, not
        // even one that comes from the TOML parser.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    std::string error;
    // The row for big.bin stops at the opening quote of the path. This second load checks the part
    // after it, where the limit is stated.
    EXPECT_FALSE(load("[bios]\nfile = \"big.bin\"", error, dir));
    EXPECT_NE(error.find("at most 131072 bytes"), std::string::npos) << error;
}

// Covers the two spellings of an address given as a string, five linear digits and SEG:OFF, and
// the conversion of text to the PC's character set.
TEST(Profile, AddressesAndTextsAsTheReadmeGivesThem) {
    std::string error;
    auto m = load(
        "[[memory]]\naddress = \"D0000\"\ntext = \"\xc3\xa9\xe2\x98\xba\\u00e9A\"\n"
        "[[memory]]\naddress = \"d000:0010\"\nbytes = [1]\n",
        error);
    ASSERT_TRUE(m) << error;
    ASSERT_EQ(m->patches.size(), 2u);
    EXPECT_EQ(m->patches[0].address, 0xD0000u);
    // Code page 437 has é at 82h and the smiling face at 01h. The first é is written as UTF-8 and
    // the second as a TOML escape, and both must give the same byte.
    EXPECT_EQ(m->patches[0].bytes, (std::vector<uint8_t>{0x82, 0x01, 0x82, 'A'}));
    // Hexadecimal digits count in either case: d000:0010 is D0000h + 10h.
    EXPECT_EQ(m->patches[1].address, 0xD0010u);
}

// Hands real ROM layouts to --machine, an easy mistake to make. The message has to tell the two
// kinds apart by their marks and name the option that takes each.
TEST(Profile, RomImagesGivenToMachineSaySo) {
    std::string dir = testing_support::makeTempDir();
    sim::BiosStandIn bios;
    testing_support::writeFile(dir + "/xt-bios.bin", sim::makeBiosStandIn(bios));
    sim::OptionRomStandIn rom;
    testing_support::writeFile(dir + "/hdc.bin", sim::makeOptionRomStandIn(rom));
    // clang-format off
    const struct {
        const char* file;
        // Holds the message from the file name on; the program name and the temporary folder are
        // put in front when it is compared.
        std::string err;
    } cases[] = {
        {"xt-bios.bin", "xt-bios.bin:1:1: a motherboard BIOS image (8192 bytes, a jump at its reset vector), not a "
                        "machine profile: give it to --bios, or put it in a profile's [bios] as file = \"...\"\n"},
        {"hdc.bin", "hdc.bin:1:1: an option ROM image (8192 bytes, 55h AAh at its start), not a machine profile: "
                    "give it to --option-rom, or put it in a profile's [option_rom] as file = \"...\"\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto r = testing_support::runProgram({"--machine", dir + "/" + c.file});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "hdcprobe: " + dir + "/" + c.err);
    }
}

// Input nested far beyond the limit of 64 levels must give an ordinary error. A parser that called
// itself once per level could exhaust the stack on it and take the whole test program down.
TEST(Profile, DeeplyNestedInputIsRefusedNotRecursedInto) {
    auto repeat = [](const std::string& piece, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += piece;
        return s;
    };
    const int deep = 100000;
    // Each row nests by another means: arrays, inline tables, dotted keys and both kinds of table
    // header. In the mixed row no part passes 64 alone, but the three paths have 31 names each, 93
    // together. The last row leaves its brackets open over many lines.
    const std::string cases[] = {
        "x = " + repeat("[", deep) + repeat("]", deep),
        "x = " + repeat("{a = ", deep) + "1" + repeat("}", deep),
        repeat("a.", deep) + "b = 1",
        "[" + repeat("a.", deep) + "b]",
        "[[" + repeat("a.", deep) + "b]]",
        // Shallow pieces that only add up along one path.
        "[" + repeat("a.", 30) + "b]\n" + repeat("c.", 30) + "d = {" + repeat("e.", 30) + "f = 1}",
        "x = [\n" + repeat("[{a.b.c = [\n", 20000),
    };
    for (const std::string& text : cases) {
        std::string error;
        // The inputs run to hundreds of thousands of characters, so a failure prints only the
        // first 80.
        EXPECT_FALSE(load(text, error)) << text.substr(0, 80);
        // A reverse search limited to position 0 matches only at the very start, so this asks for
        // a prefix without scanning the rest.
        EXPECT_EQ(error.rfind("m.toml:", 0), 0u) << error;
        EXPECT_NE(error.find("nest more than 64 levels deep"), std::string::npos) << error;
    }
    // Many dotted keys, floats and bracket characters side by side, in
    // strings and comments, nest no deeper than their own level.
    const std::string wide = "cpu = \"8088\" # " + repeat("[{a.", 100) + "\n[disk]\nfaults = ["
                             + repeat("{ function = 0x02, cylinder = 5, status = 0x10 }, ", 200)
                             + "]\n[[memory]]\naddress = \"0000:0500\"\ntext = \"" + repeat("a.[{", 100)
                             + "\"\n[[memory]]\naddress = \"0000:0600\"\ntext = \'\'\'\n" + repeat("x.[{\n", 100)
                             + "\'\'\'\n";
    std::string error;
    auto m = load(wide, error);
    ASSERT_TRUE(m) << error;
    // All 200 faults arrive, so tables side by side are not added up as if they were nested. The
    // brackets and dots in the comment and in both kinds of string must not count either.
    EXPECT_EQ(m->disk.faults.size(), 200u);
}

// Follows a profile on disk through the loader, a full run and the machine list, then tries paths
// that are no profile at all.
TEST(Profile, FilePathsAreRelativeToTheProfile) {
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/bios.bin", std::vector<uint8_t>(8192, 0x90));
    std::string profile = "cpu = \"8088\"\n[bios]\nfile = \"bios.bin\"\n";
    testing_support::writeFile(dir + "/xt.toml", std::vector<uint8_t>(profile.begin(), profile.end()));
    std::string error;
    // Unlike load, this takes the folder from the profile's own path, so "bios.bin" is found
    // beside xt.toml.
    auto m = sim::loadProfileFile(dir + "/xt.toml", error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->bios.size(), 8192u);
    // From the profile's own folder its paths are shown as written.
    std::string missing = "cpu = \"8088\"\n[bios]\nfile = \"../nosuch.bin\"\n";
    testing_support::writeFile(dir + "/missing.toml", std::vector<uint8_t>(missing.begin(), missing.end()));
    // Runs with dir as the working folder, so the message can show both paths as the user wrote
    // them, without the temporary folder in front.
    auto here = testing_support::runProgram({"--machine", "missing.toml"}, "", dir);
    EXPECT_EQ(here.err.rfind("hdcprobe: missing.toml:3:8: bios.file: '../nosuch.bin': cannot open", 0), 0u) << here.err;
    auto r = testing_support::runProgram({"--fast", "--machine", dir + "/xt.toml", "/NOPAUSE"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto listed = testing_support::runProgram({"--machine", dir + "/xt.toml", "--list-machines"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("  ibm5160  "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\nMachine profile " + dir + "/xt.toml:\n\n  " + dir + "/xt.toml\n"), std::string::npos)
        << "without a name, the profile is named by its path:\n"
        << listed.out;
    // A folder can be opened like a file on some systems but not read as one, so it gets a message
    // of its own.
    auto folder = testing_support::runProgram({"--machine", dir});
    EXPECT_EQ(folder.status, 2);
    EXPECT_EQ(folder.err, "hdcprobe: --machine '" + dir + "': is a directory, not a profile file\n");
    auto bad = testing_support::runProgram({"--machine", dir + "/bios.bin"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.rfind("hdcprobe: " + dir + "/bios.bin:1:", 0), 0u) << bad.err;
}

}  // namespace

namespace {

TEST(Profile, CommandLineOverridesAndKeyScript) {
    std::string dir = testing_support::makeTempDir();
    std::string profile =
        "name = \"bench\"\ndescription = \"on the bench\"\ncpu = \"8088\"\nkeys = \"abc\"\n[bios]\ncrc32 = \"19F624A8\"\n[option_rom]\nsize_byte = 16\n"
        "crc32 = \"36E44346\"\n[vectors]\n0D = \"C800:0100\"\n";
    testing_support::writeFile(dir + "/m.toml", std::vector<uint8_t>(profile.begin(), profile.end()));
    // The profile's keys answer the /FILE notice and the two pauses, in order.
    std::string error;
    auto m = sim::loadProfileFile(dir + "/m.toml", error);
    ASSERT_TRUE(m) << error;
    // One key more than the run needs. If the run took too many or too few keys, the next key
    // would not be 'd'.
    m->keys = "abcd";
    // Runs inside the test process, because the state of the simulated keyboard cannot be seen
    // from outside the built program.
    testing_support::ProbeRun inProcess(*m);
    inProcess.run({"/FILE"});
    EXPECT_EQ(inProcess.pc.keyboard.keysTaken(), 3);
    EXPECT_EQ(inProcess.pc.keyboard.takeKey(), 'd') << "the fourth key is still there";
    auto listed = testing_support::runProgram({"--machine", dir + "/m.toml", "--list-machines"});
    EXPECT_NE(listed.out.find(":\n\n  bench  on the bench\n"), std::string::npos) << listed.out;
    // Without /NOPAUSE the same three waits occur, and the profile's own "abc" answers them.
    auto run = testing_support::runProgram({"--fast", "--machine", dir + "/m.toml", "/FILE"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The linear address is C800h * 16 + 100h = C8100h, shown before the segmented form.
    EXPECT_NE(run.reportFile.find("Int 0Dh vector points to  = C8100    (C800:0100)"), std::string::npos);
    auto overridden = testing_support::runProgram(
        {"--fast", "--machine", dir + "/m.toml", "--cpu", "80286", "--int0d", "C800:0200", "/NOPAUSE", "/FILE"});
    EXPECT_NE(overridden.reportFile.find("CPU type           = 80286"), std::string::npos) << overridden.reportFile;
    // The vector is checked in a run of its own with the profile's 8088, since a run on an 80286
    // aborts early.
    auto vector = testing_support::runProgram(
        {"--fast", "--machine", dir + "/m.toml", "--int0d", "C800:0200", "/NOPAUSE", "/FILE"});
    EXPECT_NE(vector.reportFile.find("(C800:0200)"), std::string::npos);
}

}  // namespace

namespace {

// A count of one is "1 byte" in the host's messages.
TEST(Profile, OneByteIsCountedInTheSingular) {
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/two.bin", {0x90, 0x90});
    testing_support::writeFile(dir + "/one.img", {0xE5});
    std::string error;
    // F000:FFFF is FFFFFh, the last byte of the first megabyte, so there is room for one byte and
    // the file has two.
    EXPECT_FALSE(load("[[roms]]\naddress = \"F000:FFFF\"\nfile = \"two.bin\"\n", error, dir));
    EXPECT_NE(error.find("too large: its place holds at most 1 byte"), std::string::npos) << error;
    // Searches the whole message, so a wrong plural is caught wherever the count appears, not just
    // in the phrase checked above.
    EXPECT_EQ(error.find("1 bytes"), std::string::npos) << error;
    auto disk = testing_support::runProgram({"--disk-image", dir + "/one.img"});
    EXPECT_EQ(disk.status, 2);
    EXPECT_NE(disk.err.find("1 byte is not a whole number of 512-byte sectors"), std::string::npos) << disk.err;
}

}  // namespace
