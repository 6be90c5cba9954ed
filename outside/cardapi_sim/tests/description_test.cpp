// The description file, the device table it gives and the checks of ZRApi_SystemInit.
#include <cstring>
#include <string>
#include <vector>

#include "outside/cardapi_sim/simcard.h"
#include "outside/cardapi_sim/simcard_names.h"
#include "outside/cardapi_sim/tests/simcard_fixture.h"
#include "tests/support/sim_cards.h"
#include "tests/support/test_process.h"
#include "tests/support/text_file.h"

namespace {

// Runs ZRApi_SystemInit on the shipped description, on generated ones and on broken ones, and
// judges it by its result code, its log and the device table. The helpers here read that table as
// raw bytes, so a shifted record shows even where the struct would still compile. The tests call
// the init themselves and set m_bStarted after an init that is left running at their end; an init
// stopped inside a test leaves it alone. The last test works on copies of the DLL, each loaded
// from a folder of its own.
template <class T>
T At(const ZRAPI_DEVICE_INFO& table, size_t offset) {
    // Copied out with memcpy because an offset need not be aligned for T, and reading through a
    // cast pointer would also break the aliasing rules.
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&table) + offset, sizeof(T));
    return v;
}

// Points into the table itself, for ranges compared in place. It holds only as long as the table
// lives, and the offset is not checked against its size.
const uint8_t* Bytes(const ZRAPI_DEVICE_INFO& table, size_t offset) {
    return reinterpret_cast<const uint8_t*>(&table) + offset;
}

// Stops at the first byte that is not zero; an empty range counts as all zero.
bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i]) return false;
    }
    return true;
}

}  // namespace

using DescriptionTest = SimCardTest;

// The description shipped beside the DLL, read byte by byte at the offsets of the records.
TEST_F(DescriptionTest, DefaultDescriptionFillsTheDeviceTableAtItsOffsets) {
    // Takes the variable out of this process's environment, so the init falls back to the
    // description beside the DLL.
    SetEnvironmentVariableW(SIMCARD_DESCRIPTION_VARIABLE, nullptr);
    ZRAPI_INIT_PARAM init = {};
    init.size = ZRAPI_INIT_PARAM_SIZE;
    ASSERT_EQ(ZRApi_SystemInit(&init), ZR_OK);
    m_bStarted = true;
    ZRAPI_DEVICE_INFO t;
    // The 0xCC fill makes the zero checks below mean something: a gap or an unused record is zero
    // only if the library wrote it so.
    std::memset(&t, 0xCC, sizeof(t));
    ASSERT_EQ(ZRApi_GetDeviceinfo(&t, ZRAPI_DEVICE_INFO_SIZE), ZR_OK);

    ASSERT_EQ(At<int32_t>(t, 0), 2);
    // Record 0 starts right after the 32-bit card count, and a record takes 2344 bytes, so record
    // 1 starts at 2348.
    const size_t c0 = 4, c1 = 4 + 2344;
    EXPECT_EQ(At<uint32_t>(t, c0 + 2048), 6u);
    EXPECT_EQ(At<uint16_t>(t, c0 + 2052), 0x1203);
    EXPECT_EQ(At<uint8_t>(t, c0 + 2057), 0x0c);
    EXPECT_EQ(At<uint32_t>(t, c0 + 2060), 0x24032200u);  // the build the settings tool compares with
    const uint8_t serial0[16] = {0x30, 0x8A, 0x1E, 0x5D, 0xC4, 0x27, 0x1B, 0x4F,
                                 0x9A, 0x63, 0x0C, 0x52, 0xE1, 0xB7, 0xA4, 0x01};
    EXPECT_EQ(std::memcmp(Bytes(t, c0 + 2064), serial0, 16), 0);
    // The port count at 2180 has to agree with the rows of the port table below: three for the
    // first card, four for the second.
    EXPECT_EQ(At<uint32_t>(t, c0 + 2180), 3u);
    EXPECT_EQ(At<uint32_t>(t, c1 + 2048), 0x402u);
    EXPECT_EQ(At<uint32_t>(t, c1 + 2180), 4u);

    // Port records of 16 bytes from 2184: flags at 4, capture caps at 12, send caps at 13.
    struct PORT {
        // The byte offset of the card's record in the table, c0 or c1, not a card index.
        size_t card;
        int port;
        uint32_t flags;
        uint8_t capture;
        uint8_t send;
    };
    const PORT ports[] = {
        {c0, 0, 0, 1, 0},  {c0, 1, 0, 1, 3},  {c0, 2, 0x10, 0, 3},
        {c1, 0, 0, 1, 0},  {c1, 1, 0, 1, 0},  {c1, 2, 0x20000, 0, 3}, {c1, 3, 0, 0, 1},
    };
    for (const PORT& p : ports) {
        // For example port 2 of the second card: 2348 + 2184 + 2 * 16 = 4564, so its flags are
        // read at 4568 and its caps at 4576 and 4577.
        size_t at = p.card + 2184 + size_t(p.port) * 16;
        EXPECT_EQ(At<uint32_t>(t, at + 4), p.flags) << p.port;
        EXPECT_EQ(At<uint8_t>(t, at + 12), p.capture) << p.port;
        EXPECT_EQ(At<uint8_t>(t, at + 13), p.send) << p.port;
        // These three ranges are what the flags and the two caps leave over of the 16 bytes, so
        // together the four checks cover a whole port record.
        EXPECT_TRUE(AllZero(Bytes(t, at), 4) && AllZero(Bytes(t, at + 8), 4) && AllZero(Bytes(t, at + 14), 2));
    }
    for (size_t card : {c0, c1}) {
        // The path opens the record as a wide string in 2048 bytes, which is 1024 characters. The
        // search relies on the library ending it with a NUL.
        const wchar_t* path = reinterpret_cast<const wchar_t*>(Bytes(t, card));
        EXPECT_NE(std::wcsstr(path, L"&subsys_"), nullptr);
        // The gaps between fields: 2054 to 2056 ahead of the byte at 2057, and 2080 to 2179
        // between the end of the 16-byte serial and the port count.
        EXPECT_TRUE(AllZero(Bytes(t, card + 2054), 3) && AllZero(Bytes(t, card + 2080), 100));
    }
    // The table has room for eight records. The six unused ones run from 4692 to 18756, its end,
    // and must be cleared rather than left with the 0xCC fill.
    EXPECT_TRUE(AllZero(Bytes(t, c1 + 2344), 6 * 2344)) << "records after the card count";
    EXPECT_STREQ(ZRApi_GetCardDescription(0x402), L"QuorinCard Q4 UHD (4 ports)");
    // A type without a name gets the fixed text for unknown models, not null.
    EXPECT_STREQ(ZRApi_GetCardDescription(77), SIMCARD_UNKNOWN_MODEL);
}

// One sequence through the library's states. The refused inits come first, and the calls after
// them show that a refusal leaves the library uninitialised; only then does an init succeed and
// the opposite errors get their turn.
TEST_F(DescriptionTest, InitChecksItsRecordAndItsState) {
    Describe(TestCards().Text());
    ZRAPI_INIT_PARAM init = {};
    ZRAPI_DEVICE_INFO table;
    ZRAPI_HANDLE h = nullptr;
    EXPECT_EQ(ZRApi_SystemInit(nullptr), ZR_ERR_PARAM);
    // The size is still zero here from the initialiser.
    EXPECT_EQ(ZRApi_SystemInit(&init), ZR_ERR_PARAM_SIZE);
    // One byte too many is refused as well: the size has to match exactly, not merely be large
    // enough.
    init.size = ZRAPI_INIT_PARAM_SIZE + 1;
    EXPECT_EQ(ZRApi_SystemInit(&init), ZR_ERR_PARAM_SIZE);
    EXPECT_EQ(ZRApi_GetDeviceinfo(&table, ZRAPI_DEVICE_INFO_SIZE), ZR_ERR_NOT_INITIALISED);
    // The table was never filled, so the answer has to come from the library's state and not from
    // what the card record holds.
    EXPECT_EQ(ZRApi_OpenCard(&h, &table.cards[0]), ZR_ERR_NOT_INITIALISED);
    EXPECT_EQ(ZRApi_GetLogger(), nullptr);
    EXPECT_EQ(ZRApi_SystemUninit(), ZR_ERR_NOT_INITIALISED);
    init.size = ZRAPI_INIT_PARAM_SIZE;
    ASSERT_EQ(ZRApi_SystemInit(&init), ZR_OK);
    m_bStarted = true;
    EXPECT_EQ(ZRApi_SystemInit(&init), ZR_ERR_INITIALISED);
    EXPECT_EQ(ZRApi_GetDeviceinfo(&table, ZRAPI_DEVICE_INFO_SIZE - 1), ZR_ERR_PARAM_SIZE);
    EXPECT_EQ(ZRApi_GetDeviceinfo(nullptr, ZRAPI_DEVICE_INFO_SIZE), ZR_ERR_PARAM);
}

// A serial that another live process serves already is refused, not shared, and the files of
// the process serving it (the same description's log and send record) are left as they are.
TEST_F(DescriptionTest, SerialServedElsewhereIsRefused) {
    Describe(TestCards().Text());
    const std::string served = "12:00:00.000 @ZRSIM@ the serving instance's line\n";
    const std::string recorded = "begin send=1 of the serving instance\n";
    // Both files are filled beforehand with known text, so that appending, emptying and leaving
    // alone can be told apart afterwards.
    ASSERT_TRUE(qctest::WriteTextFile(m_folder + L"cards.log", served));
    ASSERT_TRUE(qctest::WriteTextFile(m_folder + L"cards_send.txt", recorded));
    wchar_t name[SIMCARD_NAME_CHARS];
    // The claim is made on the second card only. One serial in use is enough to refuse the whole
    // init, although the first card is free.
    SimCardObjectName(name, SIMCARD_NAME_CLAIM, m_serials[1]);
    // The test plays the other process. The mutex is created without being owned, so it is the
    // existence of the name that counts as a claim, not who holds the lock.
    HANDLE claim = CreateMutexW(nullptr, FALSE, name);
    ZRAPI_INIT_PARAM init = {};
    init.size = ZRAPI_INIT_PARAM_SIZE;
    EXPECT_EQ(ZRApi_SystemInit(&init), ZR_ERR_INITIALISED);
    const std::string log = ReadLog();
    // The old text must still open the log: the refused init may add its own line behind it but
    // not start the file anew.
    EXPECT_EQ(log.compare(0, served.size(), served), 0) << log;
    EXPECT_NE(log.find("@ZRSIM@ card serial " + Serial(1) + " is served by another process"), std::string::npos)
        << "an init without a tag: the library's own";
    EXPECT_EQ(ReadRecord(), recorded);
    // Closing the last handle destroys the named mutex. The init below then succeeds only if the
    // refused one kept no handle to this claim and none to the first card's either.
    CloseHandle(claim);
    EXPECT_EQ(ZRApi_SystemInit(&init), ZR_OK);
    m_bStarted = true;
    EXPECT_EQ(ReadLog().find(served), std::string::npos) << "the instance serving the cards starts both empty";
    EXPECT_EQ(ReadRecord(), "");
}

TEST_F(DescriptionTest, MalformedDescriptionNamesTheLineAtFault) {
    struct CASE {
        const char* text;
        // Counted from 1, with blank lines and comment lines included.
        int line;
        // The beginning or a telling part of the message that follows the line number.
        const char* why;
    };
    const std::string kClass = qctest::SimCardGuidText(SIMCARD_INTERFACE_CLASS);
    GUID other = SIMCARD_INTERFACE_CLASS;
    // Differs from the cards' class in one bit of the last byte, so a comparison that ends early
    // would accept it.
    other.Data4[7] ^= 1;
    // Four lines long, which the line numbers of the cases built on it depend on.
    const std::string kCard = "[card]\ncard_type = 6\nserial = SERIAL0\ndevice_path = " +
                              qctest::SimCardDevicePath(0x0006, 1, "x") + "\n";
    const std::string noSubsys = "[card]\ndevice_path = \\\\?\\pci#ven_5143&dev_0006#x#" + kClass + "\n";
    const std::string otherClass =
        "[card]\ndevice_path = \\\\?\\pci#ven_5143&dev_0006&subsys_00065143#x#" + qctest::SimCardGuidText(other) + "\n";
    const std::string nineCards = [&] {
        std::string s;
        for (int i = 0; i < 9; ++i) s += kCard;
        return s;
    }();
    const std::string badSignal = std::string(kCard) + "[port]\ncapture = 1\nsignal = 71\n";
    const std::string shortNonStandard = std::string(kCard) + "[port]\nsignal = 4097 1280 720 1\n";
    const std::string cardKeyInPort = std::string(kCard) + "[port]\ncard_type = 2\n";
    const CASE cases[] = {
        {"[card]\ncard_type = 6\nserial = {not-a-guid}\n", 3, "serial must be"},
        {"[port]\ncapture = 1\n", 1, "[port] outside a [card]"},
        {"[library]\nlog_levle = 3\n", 2, "unknown key 'log_levle'"},
        {"[library]\n\n[card]\ncard_type = 1\nserial = SERIAL0\n", 3, "card has no device_path"},
        {"[card]\ncard_type = 1\nhw_version = 0x10000\n", 3, "'0x10000' is not a number from 0 to 65535"},
        {"# fine\nnot a key\n", 2, "expected key = value"},
        {"[cards]\n", 1, "unknown section [cards]"},
        {nineCards.c_str(), 33, "more than 8 cards"},
        {badSignal.c_str(), 7, "signal must be"},
        {shortNonStandard.c_str(), 6, "signal must be"},
        {cardKeyInPort.c_str(), 6, "key 'card_type' does not belong here"},
        {noSubsys.c_str(), 2, "device_path needs a &subsys_ field"},
        {otherClass.c_str(), 2, "device_path needs a &subsys_ field and the cards' class at its end"},
    };
    ZRAPI_INIT_PARAM init = {};
    init.size = ZRAPI_INIT_PARAM_SIZE;
    for (const CASE& c : cases) {
        DeleteFileW((m_folder + L"cards.log").c_str());  // a refused init appends to the log
        Describe(c.text);
        EXPECT_EQ(ZRApi_SystemInit(&init), ZR_ERR_DEVICE_INIT) << c.text;
        std::string expected = "line " + std::to_string(c.line) + ": " + c.why;
        EXPECT_NE(ReadLog().find(expected), std::string::npos) << expected << "\n" << ReadLog();
    }
    // A description that is absent has a code of its own, apart from the one for a description
    // that is there but malformed.
    DeleteFileW(m_description.c_str());
    EXPECT_EQ(ZRApi_SystemInit(&init), ZR_ERR_DRIVER_NOT_LOADED);
    EXPECT_NE(ReadLog().find("cannot be read"), std::string::npos);
}

// A description is taken whole or not at all: one over 1 MiB, or holding a NUL byte, is not
// parsed cut short.
TEST_F(DescriptionTest, DescriptionNotTakenWholeIsRefused) {
    Describe(TestCards().Text());
    const std::string cards = qctest::ReadTextFile(m_description);
    std::string full = cards;  // then comment lines up to 1 MiB
    // Pads to exactly 1048576 bytes. A full step adds 1024: a hash sign, 1022 letters and a
    // newline. The last step fills what is left, and with room for a single byte it adds just the
    // newline. Each line stays a comment or blank, so the cards are unchanged.
    while (full.size() < (1 << 20)) {
        const size_t room = (1 << 20) - full.size();
        full += room > 1024 ? "#" + std::string(1022, 'x') + "\n" : std::string(room - 1, '#') + "\n";
    }
    // The text is a std::string because the last case has a NUL inside, where a C string would
    // end. That string is built with its length of 8 for the same reason. Up to the NUL it is a
    // valid description, so a parser that stopped there would wrongly answer ZR_OK.
    struct {
        std::string text;
        int result;
        const char* logged;
    } cases[] = {
        {full, ZR_OK, "init: 2 cards"},
        {full + "\n", ZR_ERR_DEVICE_INIT, "is larger than 1 MiB"},
        {full.substr(0, cards.size()) + std::string("\0[card]\n", 8), ZR_ERR_DEVICE_INIT, "holds a NUL byte"},
    };
    ZRAPI_INIT_PARAM init = {};
    init.size = ZRAPI_INIT_PARAM_SIZE;
    for (const auto& c : cases) {
        DeleteFileW((m_folder + L"cards.log").c_str());
        ASSERT_TRUE(qctest::WriteTextFile(m_description, c.text));
        EXPECT_EQ(ZRApi_SystemInit(&init), c.result) << c.logged;
        EXPECT_NE(ReadLog().find(c.logged), std::string::npos) << ReadLog();
        // Without this the next case would be refused as already initialised instead of for its
        // text.
        if (c.result == ZR_OK) ZRApi_SystemUninit();
    }
}

namespace {

// The entry points of a DLL copy are looked up by name, so these types have to agree with the
// exported functions in calling convention and parameters; the compiler cannot check that.
typedef int32_t(ZRAPI_CALL* SystemInitFn)(const ZRAPI_INIT_PARAM*);
typedef int32_t(ZRAPI_CALL* SystemUninitFn)();

// The prefix lifts the MAX_PATH limit of the wide file functions. Windows then takes the path
// literally, so it must be absolute and use backslashes.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

// Folders below base down to one whose path, final backslash included, is `chars` long; a
// copy of `decoy` in each folder above the last.
std::vector<std::wstring> MakeFolders(const std::wstring& base, size_t chars, const std::string& decoy) {
    std::vector<std::wstring> folders;
    std::wstring path = base;
    while (path.size() < chars) {
        const size_t left = chars - path.size();
        // A name of 100 letters and its backslash take 101 characters, well within the limit for
        // one folder name. The bound of 102 leaves at least two characters for the next round, one
        // letter and a backslash: with 103 left, 101 are used and 2 remain. A bare backslash can
        // therefore not come up.
        path += std::wstring(left > 102 ? 100 : left - 1, L'd') + L"\\";
        CreateDirectoryW(Long(path).c_str(), nullptr);
        // Only folders above the last get the decoy. If the library cut its path short and read
        // one, the init would succeed where it should fail.
        if (path.size() < chars) qctest::WriteTextFile(Long(path + L"simcard.ini"), decoy);
        // Listed from the top down, without base. RemoveFolders and the use of back() both depend
        // on that order.
        folders.push_back(path);
    }
    return folders;
}

// Each folder with the files in it (descriptions, the DLL, what the library wrote beside them).
void RemoveFolders(const std::vector<std::wstring>& folders) {
    // Deepest first, since Windows removes a folder only when it is empty and each one holds the
    // next.
    for (auto at = folders.rbegin(); at != folders.rend(); ++at) {
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW(Long(*at + L"*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                // Skipping directories also skips the "." and ".." entries; folders below this one
                // are gone already.
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW(Long(*at + found.cFileName).c_str());
            } while (FindNextFileW(h, &found));
            FindClose(h);
        }
        RemoveDirectoryW(Long(*at).c_str());
    }
}

}  // namespace

// The default description beside the DLL is named whole or not at all: a DLL whose folder is
// too deep for the name answers 3 rather than reading a file it never named, such as one in a
// folder above it.
TEST_F(DescriptionTest, TheDescriptionBesideTheDllIsNamedWholeOrNotAtAll) {
    Describe(TestCards().Text());
    // Read while the fixture's file is at hand; the same text serves as the real description and
    // as the decoy.
    const std::string description = qctest::ReadTextFile(m_description);
    SetEnvironmentVariableW(SIMCARD_DESCRIPTION_VARIABLE, nullptr);
    // MAX_PATH is 260. A folder of 248 characters, the 11 of the file name and the NUL make
    // exactly 260; a folder of 249 makes 261 and no longer fits.
    const struct {
        size_t folder_chars;
        int result;
    } cases[] = {
        {MAX_PATH - 12, ZR_OK},  // "simcard.ini" and its NUL just fit
        {MAX_PATH - 11, ZR_ERR_DRIVER_NOT_LOADED},
        {MAX_PATH + 40, ZR_ERR_DRIVER_NOT_LOADED},  // the DLL's own path is longer than MAX_PATH
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case has its own base folder, so nothing left by one can be found by the next.
        const std::wstring base = m_folder + L"c" + std::to_wstring(n++) + L"\\";
        CreateDirectoryW(base.c_str(), nullptr);
        std::vector<std::wstring> folders = MakeFolders(base, c.folder_chars, description);
        // Put in front so that it is removed last and the deepest folder stays at the back.
        folders.insert(folders.begin(), base);
        // Taken after the insert, which may move the elements and would leave an earlier reference
        // dangling.
        const std::wstring& folder = folders.back();
        ASSERT_EQ(folder.size(), c.folder_chars);
        qctest::WriteTextFile(Long(folder + L"simcard.ini"), description);
        const std::wstring dll = folder + L"libZRCardApi_x64.dll";
        ASSERT_TRUE(CopyFileW(qctest::BesideThisProgram(L"libZRCardApi_x64.dll").c_str(), Long(dll).c_str(), FALSE));
        // A DLL loaded from another path is a module of its own with its own globals, so its init
        // starts from a fresh state and looks beside its own file.
        HMODULE copy = LoadLibraryW(dll.c_str());
        ASSERT_NE(copy, nullptr) << GetLastError();
        // Looked up in the copy, because a plain call would reach the library this program is
        // linked to. The step through void* keeps compilers from warning about a cast between
        // unlike function types.
        auto init = reinterpret_cast<SystemInitFn>(reinterpret_cast<void*>(GetProcAddress(copy, "ZRApi_SystemInit")));
        auto uninit =
            reinterpret_cast<SystemUninitFn>(reinterpret_cast<void*>(GetProcAddress(copy, "ZRApi_SystemUninit")));
        ZRAPI_INIT_PARAM param = {};
        param.size = ZRAPI_INIT_PARAM_SIZE;
        const int result = init(&param);
        EXPECT_EQ(result, c.result) << "a folder of " << c.folder_chars << " characters";
        if (result == ZR_OK) uninit();
        // The copy has to be unloaded before the folders go, since Windows does not delete the
        // file of a loaded DLL.
        FreeLibrary(copy);
        RemoveFolders(folders);
    }
}
