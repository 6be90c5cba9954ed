/*
 * Tests the INF reading and the name helpers. Most InfFile tests write a small INF through
 * CWrittenInf_t, which keeps the folder and the opened INF together for one case, and compare the
 * ids, service, files or folders read from it. The InstallerNamesTest cases need no INF and call
 * the helpers directly.
 */
#include "driverinstall/inf_file.h"

#include <gtest/gtest.h>

#include "driverinstall/device_removal.h"
#include "driverinstall/protected_delete.h"
#include "driverinstall/tests/test_package.h"

namespace {


// Each wide character is cut to a char, which is enough for the ASCII names used here. One string
// comparison then checks the names, their number and their order.
std::string Join(const NameList& names) {
    std::string text;
    for (const std::wstring& name : names) text += (text.empty() ? "" : " ") + std::string(name.begin(), name.end());
    return text;
}

// Compares names only; the folders are left to the destination folder test.
std::string Join(const PackageFiles& files) {
    NameList names;
    for (const PACKAGE_FILE& file : files) names.push_back(file.name);
    return Join(names);
}

// An INF of the given text in a folder of the test's own, opened.
class CWrittenInf_t {
public:
    explicit CWrittenInf_t(const std::string& text) : m_folder(L"inf") {
        std::wstring path = m_folder.Path() + L"\\test.inf";
        // The text goes on inside [Version], so a Provider line at its start belongs to that
        // section.
        drvtest::WriteFile(path, "[Version]\nSignature=\"$WINDOWS NT$\"\n" + text);
        // The path includes the folder, because a bare name would be looked for in the Windows INF
        // folder.
        m_opened = m_inf.Open(path.c_str());
    }
    InfFile& Inf() { return m_inf; }
    bool Opened() const { return m_opened; }

private:
    // Declared before m_inf and therefore destroyed after it: the INF is closed before the folder
    // object goes.
    qctest::CTempFolder_t m_folder;
    InfFile m_inf;
    bool m_opened = false;
};

// Each models section holds a different id, so the id that comes back tells which section was
// chosen.
const char kModelSections[] = R"(
[Models]
d=I,PLAIN
[Models.NTamd64]
d=I,AMD64
[Models.NTx86]
d=I,X86
[I]
)";

// The second case finds NTAMD64 behind NTx86 and in capitals, the third falls back to the plain
// section when amd64 is not listed, and the fourth ignores the second manufacturer line although
// it names NTamd64.
TEST(InfFileTest, ModelsSectionFollowsTheAmd64DecorationOfTheFirstManufacturerLine) {
    struct CASE {
        const char* lines;
        int count;
        const char* ids;
    } cases[] = {
        {"Provider=p\n[Manufacturer]\nm=Models,NTamd64\n", 1, "AMD64"},
        {"Provider=p\n[Manufacturer]\nm=Models,NTx86,NTAMD64\n", 1, "AMD64"},
        {"Provider=p\n[Manufacturer]\nm=Models,NTx86\n", 1, "PLAIN"},
        {"Provider=p\n[Manufacturer]\nm=Models\nn=Models,NTamd64\n", 1, "PLAIN"},
        {"[Manufacturer]\nm=Models,NTamd64\n", -1, ""},  // no Provider
    };
    for (const CASE& c : cases) {
        CWrittenInf_t inf(std::string(c.lines) + kModelSections);
        NameList ids;
        EXPECT_EQ(inf.Inf().GetHardwareIds(&ids), c.count) << c.lines;
        EXPECT_EQ(Join(ids), c.ids) << c.lines;
    }
}

TEST(InfFileTest, InstallSectionsServiceAndCopyFiles) {
    CWrittenInf_t inf(R"(Provider=p
[Manufacturer]
m=Models
[Models]
a=X,ID1
b=x,ID2
c=Y,ID3
d=Missing,ID4
e=Y
[X.NT]
CopyFiles=FilesX
[X.NT.Services]
AddService=svcx,2,S
[Y]
CopyFiles=FilesY
[FilesX]
one.sys
two.sys=1
four.sys,,,2
five.sys,five_source.sys
[FilesY]
three.dll
)");
    ASSERT_TRUE(inf.Opened());
    NameList ids;
    // Five model lines give four ids, because e=Y names no hardware id.
    EXPECT_EQ(inf.Inf().GetHardwareIds(&ids), 4);
    EXPECT_EQ(Join(ids), "ID1 ID2 ID3 ID4");
    wchar_t service[kServiceNameChars];
    ASSERT_TRUE(inf.Inf().GetServiceName(service, kServiceNameChars));
    EXPECT_STREQ(service, L"svcx");
    // X is used as X.NT and listed once although two models name it; a line without a key is
    // named by its first field.
    PackageFiles files;
    // FilesX gives four files and FilesY one. two.sys is named by its key, five.sys by its first
    // field and not by five_source.sys. The model that names Missing, a section that does not
    // exist, adds no file and causes no failure.
    EXPECT_EQ(inf.Inf().GetCopyFiles(&files), 5);
    EXPECT_EQ(Join(files), "one.sys two.sys four.sys five.sys three.dll");
}

TEST(InfFileTest, NoServiceNameWithoutAnAddServiceLine) {
    // The manufacturer, models and install sections are all there, so the failure comes from the
    // missing service line alone.
    CWrittenInf_t inf("Provider=p\n[Manufacturer]\nm=Models\n[Models]\na=X,ID1\n[X]\n");
    wchar_t service[kServiceNameChars];
    EXPECT_FALSE(inf.Inf().GetServiceName(service, kServiceNameChars));
}

TEST(InfFileTest, DestinationFolderFromDirectoryIdAndPlainSubfolders) {
    std::wstring sys = drvtest::SystemFolder();
    std::wstring win = drvtest::WindowsFolder();
    struct CASE {
        const char* dirs;
        std::wstring id_folder;  // empty: unknown
        // The whole destination, of which id_folder is the part that id_chars must cover: 10,a,b
        // gives the Windows folder as id_folder and the same folder with \a\b as folder.
        std::wstring folder;
    } cases[] = {
        {"DefaultDestDir=12", sys + L"\\Drivers", sys + L"\\Drivers"},
        {"DefaultDestDir=11", sys, sys},
        {"DefaultDestDir=10,a,b", win, win + L"\\a\\b"},
        {"DefaultDestDir=12,a\\b", sys + L"\\Drivers", sys + L"\\Drivers\\a\\b"},
        {"DefaultDestDir = 10, System32\\drivers, c", win, win + L"\\System32\\drivers\\c"},
        {"Files=12,sub", sys + L"\\Drivers", sys + L"\\Drivers\\sub"},  // the copy list's own entry
        {"DefaultDestDir=11\nFiles=12", sys + L"\\Drivers", sys + L"\\Drivers"},
        {"DefaultDestDir=12\nFiles=13", L"", L""},
        {"DefaultDestDir=13", L"", L""},
        {"DefaultDestDir=01", L"", L""},
        {"DefaultDestDir=12,..\\..", L"", L""},
        {"DefaultDestDir=12,..", L"", L""},
        {"DefaultDestDir=12,a\\..\\..\\b", L"", L""},
        {"DefaultDestDir=12,a\\C:\\b", L"", L""},
        {"DefaultDestDir=12,\\a", L"", L""},
        {"DefaultDestDir=12,a\\\\b", L"", L""},
        {"DefaultDestDir=12,a,...", L"", L""},
        {"DefaultDestDir=12,C:\\victim", L"", L""},
        {"DefaultDestDir=12,a/b", L"", L""},
        {"DefaultDestDir=12,a:b", L"", L""},
        {"Other=12", L"", L""},
    };
    for (const CASE& c : cases) {
        // The only copy list is called Files, so a Files= line is its own entry, while Other=
        // leaves it with neither an entry nor a default.
        CWrittenInf_t inf(std::string("Provider=p\n[Manufacturer]\nm=Models\n[Models]\na=X,ID\n[X]\nCopyFiles=Files\n"
                                      "[Files]\nf.sys\n[DestinationDirs]\n") +
                          c.dirs + "\n");
        PackageFiles files;
        // A file whose folder is unknown or refused is still listed, so the count is 1 in every
        // case and only the folder is empty.
        ASSERT_EQ(inf.Inf().GetCopyFiles(&files), 1) << c.dirs;
        // Windows folder names ignore case, so the comparison does too.
        EXPECT_EQ(_wcsicmp(files[0].folder.c_str(), c.folder.c_str()), 0) << c.dirs;
        EXPECT_EQ(_wcsicmp(files[0].folder.substr(0, files[0].id_chars).c_str(), c.id_folder.c_str()), 0) << c.dirs;
    }
}

// The id of 300 characters exceeds kHardwareIdChars (255) and the section name of 120 exceeds
// kModelsNameChars (101). The name of 96 fits alone, but with .NTamd64 it has 104 characters and
// no longer does.
TEST(InfFileTest, OverLongTextsAreReportedAndRefused) {
    std::string long_id(300, 'I');
    std::string long_folder(250, 'f');
    struct CASE {
        std::string text;
    } cases[] = {
        {"Provider=p\n[Manufacturer]\nm=Models\n[Models]\na=X,ID1\nb=X," + long_id + "\n"},
        {"Provider=p\n[Manufacturer]\nm=" + std::string(120, 'M') + "\n"},
        {"Provider=p\n[Manufacturer]\nm=" + std::string(96, 'M') + ",NTamd64\n"},
    };
    for (const CASE& c : cases) {
        CWrittenInf_t inf(c.text);
        NameList ids;
        std::string output;
        testing::internal::CaptureStdout();
        int count = inf.Inf().GetHardwareIds(&ids);
        output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(count, -1);
        // ID1 in the first case is valid and comes before the long id, yet it is not handed out: a
        // failure leaves the list empty.
        EXPECT_TRUE(ids.empty());
        EXPECT_NE(output.find("too long"), std::string::npos) << output;
    }
    // The subfolder is a plain name and fails only by length: behind C:\Windows\system32\Drivers
    // (27 characters) the path would have 278, more than MAX_PATH.
    CWrittenInf_t deep("[DestinationDirs]\nDefaultDestDir=12," + long_folder + "\n");
    PACKAGE_FILE file;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(deep.Inf().GetDestinationDir(nullptr, &file));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("path too long"), std::string::npos);
}

TEST(InfFileTest, EveryOperationFailsWithNoInfOpen) {
    InfFile inf;
    GUID guid;
    wchar_t text[MAX_PATH];
    NameList names;
    PACKAGE_FILE file;
    PackageFiles files;
    EXPECT_FALSE(inf.GetClassGuid(&guid, nullptr, 0));
    EXPECT_FALSE(inf.GetCatalogFile(text, MAX_PATH));
    // The result is -1 and not 0, so that an INF that is not open cannot be taken for one without
    // ids.
    EXPECT_EQ(inf.GetHardwareIds(&names), -1);
    EXPECT_FALSE(inf.GetServiceName(text, MAX_PATH));
    EXPECT_FALSE(inf.GetDestinationDir(nullptr, &file));
    EXPECT_EQ(inf.GetCopyFiles(&files), -1);
}

// Dots inside a name are accepted, but not a name of only dots and spaces, nor one with a
// separator or a drive colon.
TEST(InstallerNamesTest, PlainNames) {
    struct CASE {
        const wchar_t* name;
        bool plain;
    } cases[] = {
        {L"drv.sys", true}, {L"a..b.sys", true}, {L"", false},     {L"..", false},      {L".", false},
        {L". .", false},    {L"..\\x", false},   {L"sub\\x", false}, {L"sub/x", false}, {L"C:x", false},
    };
    for (const CASE& c : cases) EXPECT_EQ(IsPlainName(c.name), c.plain) << c.name;
}

// The second case differs from C:\Windows in case only and is the Windows folder itself, so the
// file name follows %SystemRoot% directly. C:\WindowsOld begins with the same characters but is
// another folder.
TEST(InstallerNamesTest, LockdownEntryOnlyForAPlainNameInAFolderOfWindows) {
    struct CASE {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* entry;  // NULL: refused
    } cases[] = {
        {L"C:\\Windows\\system32\\drivers", L"TAVEN.sys", L"%SystemRoot%/system32/drivers/TAVEN.sys"},
        {L"c:\\windows", L"a.sys", L"%SystemRoot%/a.sys"},
        {L"C:\\Windows\\system32\\drivers", L"", nullptr},
        {L"C:\\Windows\\system32\\drivers", L"..\\..\\x", nullptr},
        {L"C:\\Windows\\system32\\drivers", L"a/b", nullptr},
        {L"C:\\WindowsOld", L"a.sys", nullptr},
        {L"D:\\other", L"a.sys", nullptr},
    };
    for (const CASE& c : cases) {
        wchar_t entry[256] = L"";
        EXPECT_EQ(LockdownEntryName(L"C:\\Windows", c.folder, c.name, entry, 256), c.entry != nullptr) << c.name;
        if (c.entry) {
            EXPECT_STREQ(entry, c.entry);
        }
    }
}

TEST(InstallerNamesTest, MultiStringStopsAtTheEmptyEntryOrTheEndOfTheData) {
    // Nine characters with the closing NUL. The empty entry at index 5 ends the list, so the D at
    // index 6 is not returned.
    const wchar_t listed[] = L"A\0BC\0\0D\0";
    EXPECT_EQ(Join(SplitMultiString(listed, 9)), "A BC");
    // Nothing follows the C, so the last entry has to end at the given count; reading on to a NUL
    // would leave the array.
    const wchar_t unterminated[] = {L'A', L'\0', L'B', L'C'};
    EXPECT_EQ(Join(SplitMultiString(unterminated, 4)), "A BC");
    // With a count of 0 nothing may be read, although the array does hold entries.
    EXPECT_TRUE(SplitMultiString(listed, 0).empty());
}

}  // namespace
