#pragma once

#include <mutex>

#include "Effects/Utility/DumpFileWriter.h"
#include "Module/BaseEfxMod.h"

namespace qvapo {

/// The numbers in the names of dump files. A run ends once its modules have all locked, and the next
/// one counts its modules from 0 again. Any thread but the processing thread may call it.
class DumpNumbering {
public:
    static DumpNumbering& ofProcess();

    uint32_t nextInstance();

    /// Counts one module as locked, and returns the run to which that lock belongs.
    uint32_t countLock();

private:
    std::mutex mutex_;
    uint32_t instances_ = 0;
    uint32_t locked_ = 0;
    uint32_t run_ = 0;
};

/// A diagnostic tap. The audio passes unchanged; while a marker file in the diagnostics folder asks for it,
/// each lock's audio also goes to a file there. Writes that file on the processing thread.
class CDataDumpEfxMod final : public CBaseAPOEfxMod {
public:
    explicit CDataDumpEfxMod(DumpNumbering& numbering = DumpNumbering::ofProcess())
        : numbering_(numbering), instance_(numbering.nextInstance()) {}

    HRESULT Initialize(IAPOPropertyMgr* properties) override;
    HRESULT Process(uint32_t frames, EfxBuffer& buffer) override;

private:
    void start() override;
    void release() override { CloseDumpFile(); }

    void ReadMarkerFiles(const std::filesystem::path& folder);
    void ReadMaxDumpSize(const std::filesystem::path& folder);

    /// Thins out the dumps of this chain template that have not been accessed for a while.
    void CleanOldDumps(const std::filesystem::path& folder) const;

    void OpenDumpFile(uint32_t run);
    void CloseDumpFile() { writer_.reset(); }
    void WriteBlock(const EfxBuffer& buffer, uint32_t frames);

    DumpNumbering& numbering_;
    const uint32_t instance_;
    std::optional<std::filesystem::path> folder_;
    bool dumpOn_ = false;
    bool cleanUpOn_ = true;
    uint32_t limitBytes_ = 300 << 20;
    std::unique_ptr<DumpFileWriter> writer_;
};

}  // namespace qvapo
