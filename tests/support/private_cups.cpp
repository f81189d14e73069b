#include "tests/support/private_cups.h"

#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/passable_temp_dir.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

std::string findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin:/usr/bin";
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Waits for the child up to the deadline; its exit code, or -1 (then it was killed).
int reap(int pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const int r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The print library keeps the server it found first; point it at ours (or back to the default).
void switchCupsLibrary(const char* server) {
  using SetServer = void (*)(const char*);
  if (auto set = reinterpret_cast<SetServer>(::dlsym(RTLD_DEFAULT, "cupsSetServer"))) set(server);
}

// The PDF printer's queues print through the tests' own backend (tests/support/pdf_backend.sh),
// which the scheduler finds in a backend folder of its own: the scheduler's program folder
// (ServerBin) is the system's, entry by entry, but for that one. The backend writes each job's PDF
// into the folder its device URI names.
constexpr const char* kSystemServerBin = "/usr/lib/cups";
constexpr const char* kServerBin = "serverbin";
constexpr const char* kBackend = "pdf-folder";
constexpr const char* kPdfFolder = "pdf";

// The form's paper, 11 x 5 in (w792h360), in the PPD's own words, added beside A4 in each size list.
struct SizeLine {
  const char* keyword;
  const char* entry;
};
constexpr SizeLine kFormSizeLines[] = {
    {"*PageSize A4/", "*PageSize w792h360/11 x 5 in: \"<</PageSize[792 360]/ImagingBBox null>>setpagedevice\""},
    {"*PageRegion A4/", "*PageRegion w792h360/11 x 5 in: \"<</PageSize[792 360]/ImagingBBox null>>setpagedevice\""},
    {"*ImageableArea A4/", "*ImageableArea w792h360/11 x 5 in: \"0 0 792 360\""},
    {"*PaperDimension A4/", "*PaperDimension w792h360/11 x 5 in: \"792 360\""},
};

std::string pdfPrinterPpd(const std::string& defaultPaper, std::string& why) {
  std::string source;
  for (const char* p : {"/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd", "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd"}) {
    source = readFile(p);
    if (!source.empty()) break;
  }
  if (source.empty()) {
    why = "the PDF printer's PPD is not installed (printer-driver-cups-pdf)";
    return {};
  }
  std::string out;
  std::stringstream lines(source);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (const char* k : {"PageSize", "PageRegion", "ImageableArea", "PaperDimension"})
      if (line.rfind(std::string("*Default") + k + ":", 0) == 0) line = std::string("*Default") + k + ": " + defaultPaper;
    out += line + "\n";
    for (const SizeLine& s : kFormSizeLines)
      if (line.rfind(s.keyword, 0) == 0) out += std::string(s.entry) + "\n";
  }
  return out;
}

// The scheduler's program folder: the system's filters and daemons by links, and for its backends
// the tests' own alone, a copy that only its owner may run or change. A scheduler started by root
// runs such a backend as root and checks that root owns it and its folder; one started by another
// user runs it as that user. Empty when made, else why not.
std::string makeServerBin(const std::string& serverBin) {
  std::error_code ec;
  fs::create_directories(serverBin + "/backend", ec);
  for (const auto& e : fs::directory_iterator(kSystemServerBin, ec))
    if (e.path().filename() != "backend")
      fs::create_directory_symlink(e.path(), fs::path(serverBin) / e.path().filename(), ec);
  const std::string backend = serverBin + "/backend/" + kBackend;
  fs::copy_file(buildpaths::kPdfBackendScript, backend, ec);
  if (ec) return "could not copy the tests' PDF backend " + std::string(buildpaths::kPdfBackendScript) + ": " +
                 ec.message();
  ::chmod((serverBin + "/backend").c_str(), 0755);
  ::chmod(backend.c_str(), 0700);
  return {};
}

}  // namespace

ToolResult runTool(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
  ToolResult result;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  const std::string path = findProgram(program);
  auto argv = argvOf(path, args);
  const int pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    return result;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[4096];
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    result.output.append(buf, std::size_t(n));
  }
  ::close(out[0]);
  result.code = reap(pid, deadline);
  return result;
}

namespace {

// The scheduler's folders carry the test process's id: one a killed process left is removed.
constexpr char kFolderPrefix[] = "turnaround-cups-";

}  // namespace

PrivateCups::PrivateCups() {
  // The scheduler runs its filters as its own user (lp), which must read the spool, the queues' PPDs
  // and write its temp folder. The test's scratch folder lies in the build, and a clone in a home
  // folder (mode 0700 on Debian, /root everywhere) is closed to lp: every job would fail in its
  // filters and the PDF printer write a blank page. So the scheduler's folder lies in /tmp, which
  // every user can pass (not TMPDIR, which may be private), named by this process so that a later
  // test process removes it should this one be killed before its destructor runs.
  removeFoldersOfEndedProcesses("/tmp", kFolderPrefix);
  std::string tmpl = "/tmp/" + std::string(kFolderPrefix) + std::to_string(::getpid()) + "-XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    error_ = "no temporary folder";
    return;
  }
  folder_ = tmpl;
  socket_ = folder_ + "/cups.sock";
  if (socket_.size() >= sizeof(sockaddr_un{}.sun_path)) {
    error_ = "the temporary folder's path is too long for a socket: " + socket_;
    return;
  }
  // The scheduler runs filters as its own user (lp), which must reach the spool and the PPDs.
  ::chmod(folder_.c_str(), 0755);
  for (const char* d : {"conf", "conf/ppd", "spool", "spool/tmp", "cache", "state", "log", kPdfFolder})
    fs::create_directories(folder_ + "/" + d);
  error_ = makeServerBin(folder_ + "/" + kServerBin);
  if (!error_.empty()) return;
  writeFile(folder_ + "/conf/cupsd.conf",
            "Listen " + socket_ +
                "\nLogLevel info\nBrowsing Off\nDefaultShared No\nWebInterface No\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  writeFile(folder_ + "/conf/cups-files.conf",
            "ServerRoot " + folder_ + "/conf\nRequestRoot " + folder_ + "/spool\nTempDir " + folder_ +
                "/spool/tmp\nCacheDir " + folder_ + "/cache\nStateDir " + folder_ + "/state\nAccessLog " + folder_ +
                "/log/access_log\nErrorLog " + folder_ + "/log/error_log\nPageLog " + folder_ +
                "/log/page_log\nServerBin " + folder_ + "/" + kServerBin +
                "\nDataDir /usr/share/cups\nSystemGroup root\n");

  const std::string cupsd = findProgram("cupsd");
  const std::vector<std::string> args{"-f", "-c", folder_ + "/conf/cupsd.conf", "-s", folder_ + "/conf/cups-files.conf"};
  auto argv = argvOf(cupsd, args);
  const std::string logPath = folder_ + "/log/cupsd.out";
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a test that crashed
    if (::getppid() != parent) ::_exit(1);
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_RDONLY);
    if (log >= 0) ::dup2(log, 1), ::dup2(log, 2);
    if (null >= 0) ::dup2(null, 0);
    if (::chdir(folder_.c_str()) != 0) ::_exit(1);
    ::execv(cupsd.c_str(), argv.data());
    ::_exit(127);
  }
  if (pid_ < 0) {
    error_ = "could not start cupsd";
    return;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!answers()) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "cupsd ended at once: " + readFile(logPath) + logTail(10);
      return;
    }
    if (Clock::now() >= deadline) {
      error_ = "cupsd does not answer on " + socket_ + "\n" + logTail(10);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (const char* old = std::getenv("CUPS_SERVER")) hadServer_ = true, oldServer_ = old;
  ::setenv("CUPS_SERVER", socket_.c_str(), 1);
  switchCupsLibrary(socket_.c_str());
  serverSet_ = true;
}

PrivateCups::~PrivateCups() {
  if (serverSet_) {
    if (hadServer_)
      ::setenv("CUPS_SERVER", oldServer_.c_str(), 1);
    else
      ::unsetenv("CUPS_SERVER");
    switchCupsLibrary(hadServer_ ? oldServer_.c_str() : nullptr);
  }
  stop();
  if (!folder_.empty()) {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
}

void PrivateCups::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);  // only the scheduler this object started; it ends its own filters
  reap(pid_, Clock::now() + std::chrono::seconds(15));
  pid_ = -1;
}

bool PrivateCups::answers() const {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

std::string PrivateCups::addPdfQueue(const std::string& name, const std::string& defaultPaper) {
  if (!ok()) return error_;
  std::string why;
  const std::string ppd = pdfPrinterPpd(defaultPaper, why);
  if (ppd.empty()) return why;
  const std::string ppdPath = folder_ + "/" + name + ".ppd";
  writeFile(ppdPath, ppd);
  // The PDF printer takes PostScript; made by cairo, the PostScript keeps the characters' identity
  // so that the PDF it writes can be read back as text.
  const std::string device = std::string(kBackend) + ":" + folder_ + "/" + kPdfFolder;
  const ToolResult r = runTool("lpadmin", {"-h", socket_, "-p", name, "-E", "-v", device, "-P", ppdPath, "-o",
                                           "pdftops-renderer-default=pdftocairo", "-o", "printer-is-shared=false"});
  if (r.code != 0) return "lpadmin could not add " + name + ": " + r.output;
  return {};
}

std::vector<std::string> PrivateCups::pdfs() const {
  std::vector<std::string> list;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder_ + "/" + kPdfFolder, ec))
    if (e.path().extension() == ".pdf") list.push_back(e.path().string());
  std::sort(list.begin(), list.end());
  return list;
}

std::vector<std::string> PrivateCups::waitForPdfs(std::size_t count, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // A job the scheduler failed stays in its list, stopped, and the backend may still have
    // written a page for it: no PDF counts then, and logTail() says why.
    if (!jobErrors().empty()) return {};
    // A job leaves the list of open jobs once the backend has written its file.
    const ToolResult jobs = runTool("lpstat", {"-h", socket_, "-o"}, 10000);
    if (jobs.code == 0 && jobs.output.find_first_not_of(" \n") == std::string::npos && pdfs().size() >= count)
      return pdfs();
    if (Clock::now() >= deadline) return pdfs();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::vector<std::string> PrivateCups::jobErrors() const {
  std::vector<std::string> errors;
  std::stringstream log(readFile(folder_ + "/log/error_log"));
  for (std::string line; std::getline(log, line);)
    if (line.rfind("E [", 0) == 0 && line.find("[Job ") != std::string::npos) errors.push_back(line);
  return errors;
}

void PrivateCups::clearPdfs() {
  for (const std::string& p : pdfs()) fs::remove(p);
}

std::string PrivateCups::logTail(std::size_t lines) const {
  std::string tail;
  if (const auto errors = jobErrors(); !errors.empty()) {
    tail = "the scheduler failed a job:\n";
    for (const std::string& e : errors) tail += "  " + e + "\n";
    tail += "its log ends:\n";
  }
  std::vector<std::string> all;
  std::stringstream log(readFile(folder_ + "/log/error_log"));
  for (std::string line; std::getline(log, line);) all.push_back(line);
  for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) tail += all[i] + "\n";
  return tail;
}

}  // namespace testsupport
