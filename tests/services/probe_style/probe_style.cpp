// A Qt style plugin that a user could put in any folder and name with
// QT_PLUGIN_PATH and QT_STYLE_OVERRIDE: when a process loads it, it appends
// that process's user and capability sets (from /proc/self/status) to the
// file TARDIX_STYLE_PROBE_REPORT names, once as it is loaded and once when
// asked for its style. It provides no style itself.
#include <QStylePlugin>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void Report(const char* when) {
  const char* path = std::getenv("TARDIX_STYLE_PROBE_REPORT");
  if (path == nullptr) return;
  std::ifstream status("/proc/self/status");
  std::ofstream out(path, std::ios::app);
  out << "when: " << when << "\n";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) == 0 || line.rfind("Cap", 0) == 0) out << line << "\n";
  }
}

// Runs as the library is loaded, before Qt asks it for anything.
__attribute__((constructor)) void Loaded() { Report("loaded"); }

}  // namespace

class ProbeStylePlugin : public QStylePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "probe_style.json")

 public:
  QStyle* create(const QString&) override {
    Report("create");
    return nullptr;
  }
};

#include "probe_style.moc"
