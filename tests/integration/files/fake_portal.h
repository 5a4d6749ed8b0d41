// A desktop portal for tests: a private session bus (dbus-daemon) on which this process serves
// org.freedesktop.portal.FileChooser.SaveFile, answering each call as the test says.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainContext GMainContext;

namespace zelvo::test {

class FakePortal {
 public:
  struct Call {
    std::string title;
    std::string current_name;
    std::optional<std::string> current_folder;
  };

  FakePortal() = default;
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  // Starts the bus and the portal; the reason when it cannot.
  std::optional<std::string> start();
  const std::string& bus_address() const { return address_; }

  // How the following calls are answered: 0 with the chosen file, 1 for a cancel, 2 for another
  // end of the dialog.
  void answer_with(uint32_t code, std::optional<std::string> path);
  std::vector<Call> calls();

 private:
  void serve();

  pid_t daemon_ = -1;
  std::string address_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  bool stop_ = false;
  bool ready_ = false;
  std::string error_;
  std::mutex mutex_;
  uint32_t code_ = 1;
  std::optional<std::string> path_;
  std::vector<Call> calls_;
};

}  // namespace zelvo::test
