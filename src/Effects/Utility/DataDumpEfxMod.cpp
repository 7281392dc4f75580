#include "Effects/Utility/DataDumpEfxMod.h"

#include <algorithm>
#include <limits>

#include "Effects/Utility/FileChannels.h"
#include "Module/Diagnostics.h"
#include "Platform/FileTimes.h"

namespace qvapo {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

constexpr std::chrono::minutes kOldAfter{5};
constexpr size_t kOldDumpsKept = 8;
constexpr uintmax_t kSmallestKeptBytes = 2 << 20;
constexpr uintmax_t kLargestKeptBytes = 500 << 20;

struct OldDump {
    fs::path path;
    uintmax_t bytes;
    system_clock::time_point accessed;
};

bool CompareDumpFileTimes(const OldDump& a, const OldDump& b) { return a.accessed > b.accessed; }

/// A time of access in the future counts as old: such a file would otherwise stay for good.
std::vector<OldDump> findOldDumps(const fs::path& folder, const fs::path& namePrefix) {
    std::vector<OldDump> dumps;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path& path = entry->path();
        if (!path.filename().native().starts_with(namePrefix.native()) || path.extension() != ".bin")
            continue;
        std::error_code notAFile;
        const uintmax_t bytes = fs::file_size(path, notAFile);
        const auto accessed = lastAccessTime(path);
        const auto now = system_clock::now();
        if (!notAFile && accessed && (*accessed <= now - kOldAfter || *accessed > now))
            dumps.push_back({path, bytes, *accessed});
    }
    return dumps;
}

}  // namespace

DumpNumbering& DumpNumbering::ofProcess() {
    static DumpNumbering numbering;
    return numbering;
}

uint32_t DumpNumbering::nextInstance() {
    const std::lock_guard lock(mutex_);
    return instances_++;
}

uint32_t DumpNumbering::countLock() {
    const std::lock_guard lock(mutex_);
    if (++locked_ < instances_)
        return run_;
    locked_ = instances_ = 0;
    return run_++;
}

HRESULT CDataDumpEfxMod::Initialize(IAPOPropertyMgr*) {
    return guarded([&] {
        folder_ = diagnosticsFolder();
        if (folder_) {
            ReadMarkerFiles(*folder_);
            if (cleanUpOn_)
                CleanOldDumps(*folder_);
        }
        return S_OK;
    });
}

void CDataDumpEfxMod::ReadMarkerFiles(const fs::path& folder) {
    const auto readSwitch = [&](bool& on, const char* offMarker, const char* onMarker) {
        std::error_code error;
        on = fs::exists(folder / onMarker, error) || (on && !fs::exists(folder / offMarker, error));
    };
    readSwitch(dumpOn_, "NoDump", "Dump");
    readSwitch(cleanUpOn_, "NoDumpClean", "DumpClean");
    ReadMaxDumpSize(folder);
}

void CDataDumpEfxMod::ReadMaxDumpSize(const fs::path& folder) {
    const File file = openFile(folder / "MaxDumpSize", "r");
    unsigned long bytes = 0;
    if (file && std::fscanf(file.get(), "%lu", &bytes) == 1 && bytes != 0)
        limitBytes_ = std::min<unsigned long>(bytes, std::numeric_limits<uint32_t>::max());
}

void CDataDumpEfxMod::CleanOldDumps(const fs::path& folder) const {
    std::vector<OldDump> dumps = findOldDumps(folder, "Dump_" + std::to_string(chainTemplateId_) + "_");
    if (dumps.size() <= kOldDumpsKept)
        return;
    std::ranges::sort(dumps, CompareDumpFileTimes);
    size_t kept = 0;
    for (const OldDump& dump : dumps) {
        std::error_code inUse;
        if (kept < kOldDumpsKept && dump.bytes >= kSmallestKeptBytes && dump.bytes <= kLargestKeptBytes)
            ++kept;
        else
            fs::remove(dump.path, inUse);
    }
}

void CDataDumpEfxMod::start() {
    if (!dumpOn_)
        return;
    const uint32_t run = numbering_.countLock();
    if (!writer_)
        OpenDumpFile(run);
}

void CDataDumpEfxMod::OpenDumpFile(uint32_t run) {
    const EfxFormat& format = outFormat_;
    char name[128];
    std::snprintf(name, sizeof name, "Dump_%d_%d_Mod%d[%dCh][0x%x][%dHz].%s", chainTemplateId_, run,
                  instance_, format.channelCount, format.channelMask, format.sampleRate,
                  format.isAc3 ? "raw" : "bin");
    const auto open = format.isAc3 ? OpenRawDumpWriter : OpenWaveDumpWriter;
    writer_ = open(name, format.sampleRate, 8 * format.bytesPerSample(), format.channelCount,
                   format.channelMask, folder_);
    if (writer_)
        writer_->SetInterleaved(format.interleaved);
}

HRESULT CDataDumpEfxMod::Process(uint32_t frames, EfxBuffer& buffer) {
    const HRESULT result = pull(frames, buffer);
    if (SUCCEEDED(result))
        WriteBlock(buffer, frames);
    return result;
}

void CDataDumpEfxMod::WriteBlock(const EfxBuffer& buffer, uint32_t frames) {
    if (!writer_ || writer_->dataBytes() > limitBytes_)
        return;
    if (outFormat_.interleaved)
        writer_->WriteInterleaved(buffer.data[0], frames);
    else
        writer_->WritePlanar(FileChannels(buffer, outFormat_).buffers(), frames);
}

}  // namespace qvapo
