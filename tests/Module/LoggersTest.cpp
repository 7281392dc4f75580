#include <gmock/gmock.h>

#include <cstdarg>
#include <cwchar>

#include "Module/Logger.h"
#include "Module/TaggedLogger.h"
#include "Platform/Com/ComObject.h"
#include "Support/TempFolder.h"

namespace qvapo::test {
namespace {

using testing::ElementsAre;

struct Service final : ComObject<IAudioProcessingObjectLoggingService> {
    void ApoLog(APO_LOG_LEVEL level, LPCWSTR format, ...) override {
        wchar_t line[4096];
        va_list arguments;
        va_start(arguments, format);
        std::vswprintf(line, std::size(line), format, arguments);
        va_end(arguments);
        lines.emplace_back(line);
        lastLevel = level;
    }

    std::vector<std::wstring> lines;
    APO_LOG_LEVEL lastLevel{};
};

class TaggedLoggerTest : public testing::Test {
protected:
    void SetUp() override { setenv("ProgramData", appData.path().c_str(), 1); }
    void TearDown() override { unsetenv("ProgramData"); }

    TempFolder appData;
    ComPtr<Service> service = makeCom<Service>();
};

TEST_F(TaggedLoggerTest, DetailNeedsAHigherThresholdOrTheMarker) {
    TaggedLogger logger(service.get(), 3);
    logger.Print(5, "dropped");
    logger.Print(4, "level %d", 4);
    logger.SetThreshold(5);
    logger.Print(5, "raised");

    TaggedLogger earlier(service.get(), 0);
    appData.write("Zentari/DumpData/ForceLog", "");
    earlier.Print(5, "dropped");
    TaggedLogger(service.get(), 9).Print(6, "forced");

    EXPECT_THAT(service->lines, ElementsAre(L"[MFX] level 4", L"[MFX] raised", L"[Unknown] forced"));
}

TEST_F(TaggedLoggerTest, LinesArriveWholeOrCutAtTheEngineLevel) {
    TaggedLogger logger(service.get(), 1);
    logger.SetLevel(2);
    logger.Print(4, "%s", "100%s %n");
    EXPECT_EQ(service->lastLevel, APO_LOG_LEVEL_ERROR);
    logger.SetLevel(7);
    logger.Print(2, "%s", std::string(2000, 'x').c_str());
    EXPECT_EQ(service->lastLevel, APO_LOG_LEVEL_INFO);
    EXPECT_THAT(service->lines, ElementsAre(L"[SFX] 100%s %n", L"[SFX] " + std::wstring(1017, L'x')));
}

TEST(Logger, TracesOnlyOnceVerbose) {
    const std::string longText(300, '%');
    testing::internal::CaptureStdout();
    Logger::Print(Logger::kTrace, "quiet");
    Logger::setVerbose();
    Logger::Print(Logger::kTrace, "%s", longText.c_str());
    Logger::SetDefaultThreshold();
    Logger::Print(0, "quiet");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Logger::setVerbose()\n" + longText);
}

}  // namespace
}  // namespace qvapo::test
