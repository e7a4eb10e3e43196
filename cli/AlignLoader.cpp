// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AlignLoader.h"

#include "cli/Messages.h"
#include "platform/Errors.h"
#include "platform/PathParts.h"

#include <QByteArray>
#include <QString>

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

namespace {

struct TEntries {
  align::TOpenMeasurer Open = nullptr;
  align::TMeasureDay MeasureDay = nullptr;
  align::TWriteSyncedClip WriteSyncedClip = nullptr;
};

const TEntries& LoadModule() {
  // Loaded once and never let go: its objects, and the errors it raises,
  // live until the program ends.
  static TEntries entries;
  if (entries.Open) return entries;
  QString why;
  const QByteArray program = platform::ProgramFolder().Bytes();
  for (const QByteArray& folder : {program, program + VARNELO_MODULE_DIR "/"}) {
    const QByteArray path = folder + align::kModuleFileName;
    if (::access(path.constData(), F_OK) != 0) continue;
    void* module = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      why = QString::fromLocal8Bit(::dlerror());
      break;
    }
    const auto open = reinterpret_cast<align::TOpenMeasurer>(::dlsym(module, align::kOpenMeasurerName));
    const auto day = reinterpret_cast<align::TMeasureDay>(::dlsym(module, align::kMeasureDayName));
    const auto mux = reinterpret_cast<align::TWriteSyncedClip>(::dlsym(module, align::kWriteSyncedClipName));
    if (open && day && mux) {
      entries = {open, day, mux};
      return entries;
    }
    why = QString::fromLocal8Bit(::dlerror());
    break;
  }
  throw platform::Exception(AlignModuleMissingText(QString::fromLatin1(align::kModuleFileName),
                                                   QString::fromLocal8Bit(program + VARNELO_MODULE_DIR), why));
}

}  // namespace

std::unique_ptr<align::TMeasurer> OpenMeasurer(const platform::TPath& reference, std::optional<int> stream,
                                               bool soundless) {
  return std::unique_ptr<align::TMeasurer>(LoadModule().Open(reference, stream, soundless));
}

align::TDayMeasurement MeasureDay(const std::vector<std::vector<wave::TTrackSource>>& takes,
                                  const std::vector<align::TMeasurer*>& clips, unsigned threads,
                                  const align::TDayProgress& progress, const align::TDayTimecodes* timecodes) {
  return LoadModule().MeasureDay(takes, clips, threads, progress, timecodes);
}

void LoadAlignModule() { LoadModule(); }

void WriteSyncedClip(const mux::TSyncedClip& clip, const platform::TProgress& progress) {
  LoadModule().WriteSyncedClip(clip, progress);
}

void KeepMeasuringBuffers() {
  // Served from the heap up to 64 MiB (an hour's sound at 2 kHz is 29 MB),
  // and the heap's top kept up to 256 MiB. Only a hint: where the library
  // refuses, the buffers are handed back as before.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}
