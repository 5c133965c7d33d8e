// zelto-host: runs the module as a host service framework would, behind a real web server.
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "framework/activation/class_objects.h"
#include "framework/activation/module_loader.h"
#include "framework/config/config_store.h"
#include "framework/services/events.h"
#include "framework/services/process_host_services.h"
#include "framework/time_formatter/process_time_formatter.h"
#include "framework/web_bridge/tls_settings.h"
#include "framework/web_bridge/web_server.h"
#include "framework/zelto_host/config_check.h"
#include "framework/zelto_host/entries_route.h"
#include "framework/zelto_host/host_messages.h"
#include "framework/zelto_host/host_number_setting.h"
#include "framework/zelto_host/host_options.h"
#include "framework/zelto_host/host_state.h"
#include "framework/zelto_host/log_drain.h"
#include "framework/zelto_host/module_memory.h"
#include "framework/zelto_host/password_file_check.h"
#include "framework/zelto_host/service_notify.h"
#include "framework/zelto_host/stdin_reader.h"
#include "framework/zelto_host/stop_signals.h"
#include "framework/zelto_host/viewer_routes.h"
#include "framework/zelto_host/web_settings.h"

namespace {

int Fail(const std::string& message, int code = 1) {
  zelto::Say(zelto::Priority::kFault, message);
  return code;
}

// One line per fault, as a compiler reports them, then what became of the start. Exit code 2:
// what the operator wrote is wrong, as with a wrong option.
int FailWithFaults(const std::filesystem::path& file, const std::vector<zelto::FileFault>& faults) {
  for (const zelto::FileFault& fault : faults) {
    zelto::Say(zelto::Priority::kFault, zelto::FaultMessage(file, fault), true);
  }
  zelto::Say(zelto::Priority::kFault, "not started: " + std::to_string(faults.size()) +
                                          (faults.size() == 1 ? " fault in " : " faults in ") +
                                          file.string());
  return 2;
}

int Run(std::span<const char* const> arguments) {
  zelto::HostOptions options;
  std::string error;
  if (!zelto::ParseHostOptions(arguments.subspan(1), &options, &error)) return Fail(error, 2);
  const std::filesystem::path program = zelto::RunningProgramPath(arguments[0]);
  const zelto::ModulePlaces module_places{ZELTO_BUILT_MODULE, ZELTO_BUILT_PROGRAM_DIR,
                                          ZELTO_INSTALLED_MODULE};
  if (options.help) {
    std::cout << zelto::HostHelpText(zelto::DefaultModulePath(program, module_places).string());
    return 0;
  }
  if (options.version) {
    std::cout << zelto::kHostVersion << std::endl;
    return 0;
  }

  // The stop signals are blocked in every thread, since each one the module or the web server
  // starts inherits the mask from here, and the main thread takes them with sigwait: no handler
  // runs on whichever thread the kernel happens to pick.
  const sigset_t stop_signals = zelto::StopSignalSet();
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  zelto::IgnoreWriteSignals();

  zelto::HostState state;
  std::error_code ignored;
  if (!zelto::PrepareHostState(options, &state, &error)) return Fail(error);
  if (const auto faults = zelto::CheckConfigFile(state.config); !faults.empty()) {
    return FailWithFaults(state.config, faults);
  }
  if (!zelto::UseConfigFile(state.config.string(), &error)) return Fail(error, 2);
  zelto::WebServerOptions web;
  if (!options.password_file.empty()) {
    const std::filesystem::path passwords =
        std::filesystem::absolute(options.password_file, ignored);
    if (const auto faults = zelto::CheckPasswordFile(passwords, web.realm); !faults.empty()) {
      return FailWithFaults(passwords, faults);
    }
  }
  std::filesystem::path module_path;
  if (!zelto::ResolveModulePath(options, program, module_places, &module_path, &error)) {
    return Fail(error);
  }

  std::size_t module_memory = 0;
  if (!zelto::ChooseModuleMemory(options, state.config.string(), &module_memory, &error)) {
    return Fail(error, 2);
  }
  zelto::StartModuleMemory(module_memory);
  std::size_t event_poll = 0;
  if (!zelto::ChooseHostNumber(
          zelto::kEventPollSetting, options.event_poll_us, state.config.string(),
          static_cast<std::size_t>(zelto::kDefaultEventPoll.count()), &event_poll, &error)) {
    return Fail(error, 2);
  }
  zelto::SetHostEventPoll(std::chrono::microseconds(event_poll));
  if (!zelto::ChooseWebSettings(options, state.config.string(), &web, &error)) {
    return Fail(error, 2);
  }

  if (FAILED(zelto::RegisterHostClassObjects(zelto::ProcessHostServices(),
                                             zelto::ProcessTimeFormatter()))) {
    return Fail("cannot register the host's class objects");
  }
  // Lives until the process ends: COM never unloads the module.
  auto* module = new zelto::LoadedModule;
  if (!module->Load(module_path.string(), &error)) return Fail(error);
  zelog::IWebHandler* handler = module->CreateWebHandler(&error);
  if (handler == nullptr) return Fail(error);
  zelog::ILogSink* sink = module->CreateLogSink(&error);
  if (sink == nullptr) return Fail(error);

  // The module read its switches when logging started; they hold for the whole run.
  auto* intake =
      new zelto::EntryIntake(sink, new zelto::WriteBarrier(handler), new zelto::WriteLosses,
                             {.switched_off_types = zelto::SwitchedOffTypes()});
  zelto::WebServer server;
  web.listen = options.listen;
  web.password_file = options.password_file;
  web.tls_certificate = options.tls_cert;
  web.tls_key = options.tls_key;
  web.static_root = options.static_root;
  if (const std::size_t room = zelto::MakeRoomForConnections(web.connections);
      room < web.connections) {
    zelto::Say(zelto::Priority::kWarning, "the limit of open files allows " + std::to_string(room) +
                                              " connections, not " +
                                              std::to_string(web.connections) +
                                              "; raise it (LimitNOFILE= in the unit) for more");
    web.connections = room;
  }
  if (!web.tls_certificate.empty()) {
    zelto::TlsFiles unused;
    if (!zelto::LoadTlsFiles(web.tls_certificate, web.tls_key, &unused, &error)) {
      return Fail(error, 2);
    }
  }
  if (!server.Start(web, &error)) return Fail(error);
  if (!server.AddWebHandler(handler, &error)) return Fail(error);
  zelto::AddViewerRoutes(server);
  server.AddPostRoute("/entries", [intake](std::string_view body) {
    return zelto::AnswerEntriesPost(intake, body);
  });

  auto* output = new std::mutex;
  {
    std::lock_guard guard(*output);
    const std::string url = server.BaseUrl();
    zelto::SayOnOutput(zelto::Priority::kNotice,
                       "listening on " + url + "/ (the viewer; the API: GET " + url +
                           "/zelto-log, POST " + url + "/entries); log files in " +
                           state.log_dir.string());
    zelto::Say(zelto::Priority::kNotice, zelto::SwitchesInForce());
  }
  zelto::NotifyServiceReady();
  std::thread(zelto::ReadStandardInput, intake, output).detach();

  int received = 0;
  sigwait(&stop_signals, &received);
  {
    std::lock_guard guard(*output);
    zelto::Say(zelto::Priority::kNotice,
               zelto::StopSignalName(received) +
                   " received; stopping once every reported entry is in the log file");
  }

  // New requests are refused with 503 from here on and followers are answered with what they
  // have; a POST already with the intake is answered once its entries are in the file, before
  // its connection closes.
  server.BeginStop(std::chrono::seconds(20));
  intake->Close();
  const bool drained = zelto::DrainReportedEntries(handler, std::chrono::seconds(20));
  server.Stop();
  std::lock_guard guard(*output);
  if (!drained) {
    zelto::Say(zelto::Priority::kFault,
               "stopped; entries still queued may be missing from the log");
    return 1;
  }
  zelto::Say(zelto::Priority::kNotice, "stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Run(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  // The module's worker and the threads that fed it are still running; static destructors
  // must not pull their objects away under them.
  // Only the output streams: the thread reading standard input holds that stream's lock.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
