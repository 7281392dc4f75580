/*
 * Checks registerScript and unregisterScript against HKEY_CLASSES_ROOT: a valid script replaces
 * its own key and comes off again without touching a neighbour, and a malformed one leaves no key
 * behind.
 */
#include "Platform/Com/Registrar.h"

#include <gtest/gtest.h>

#include "Platform/RegistryKey.h"

namespace qvapo::test {
namespace {

constexpr auto kScript =
    LR"(HKCR {
    NoRemove Classes {
        ForceRemove {Ours} = s 'Our Class' {
            Server = s '%MODULE%' { val Model = s 'Both' }
        }
    }
})";

// Any failure to open, not just a missing key, reads as absent.
bool exists(const std::wstring& path) { return SUCCEEDED(RegistryKey().open(HKEY_CLASSES_ROOT, path)); }

TEST(Registrar, ReplacesItsOwnKeyAndLeavesItsNeighbours) {
    RegistryKey key;
    key.create(HKEY_CLASSES_ROOT, L"Classes\\{Theirs}");
    key.create(HKEY_CLASSES_ROOT, L"Classes\\{Ours}\\Stale");
    // The path holds a quote, a brace and a percent sign, which the script syntax also uses, so
    // the check on Server's text fails if replaced text is parsed as script.
    const ScriptReplacements replacements{{L"MODULE", L"C:\\O'Brien's } 100% \\a.dll"}};

    ASSERT_EQ(registerScript(kScript, replacements), S_OK);
    EXPECT_FALSE(exists(L"Classes\\{Ours}\\Stale"));
    ASSERT_EQ(key.open(HKEY_CLASSES_ROOT, L"Classes\\{Ours}"), S_OK);
    EXPECT_EQ(key.text(nullptr), L"Our Class");
    ASSERT_EQ(key.open(HKEY_CLASSES_ROOT, L"Classes\\{Ours}\\Server"), S_OK);
    EXPECT_EQ(key.text(nullptr), replacements.at(L"MODULE"));
    EXPECT_EQ(key.text(L"Model"), L"Both");

    EXPECT_EQ(unregisterScript(kScript, replacements), S_OK);
    EXPECT_FALSE(exists(L"Classes\\{Ours}"));
    EXPECT_TRUE(exists(L"Classes\\{Theirs}"));
}

TEST(Registrar, AMalformedScriptWritesNothing) {
    // Several of these name A before the error, so writing while still parsing would leave A
    // behind.
    for (const auto script :
         {L"", L"HKLM { A }", L"HKCR { A", L"HKCR { A } }", L"HKCR { A = s 'open }", L"HKCR { A = d 1 }",
          L"HKCR { A { val B } }", L"HKCR { A = s '%UNKNOWN%' }", L"HKCR { A ForceRemove '' }"}) {
        EXPECT_EQ(registerScript(script, {}), E_INVALIDARG) << script;
        EXPECT_FALSE(exists(L"A")) << script;
    }
}

}  // namespace
}  // namespace qvapo::test
