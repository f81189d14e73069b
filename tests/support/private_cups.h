#pragma once
// A CUPS scheduler of the test's own, so that print tests go through a real print system without
// touching the machine's: its configuration, spool, state, logs and socket live in one folder of its
// own in /tmp (where its filters, run as the lp user when root starts it, can reach them wherever
// the clone lies), it listens on that socket only (no network port), and its queues have the PDF
// printer's driver and the tests' own PDF backend (pdf_backend.sh), which writes into a folder
// inside it. The machine's scheduler, queues and /etc stay as they are, and it makes no difference
// whether a scheduler runs on the machine. Nothing of it needs root: it prints the same for root and
// for any other user.
//
// The process talks to it through CUPS_SERVER (set while the object lives; the print library's
// cached server is switched too, in case a printer was looked up before), and every program the
// test starts (lp, lpstat) inherits that. The destructor stops the scheduler it started and removes
// the folder; the scheduler also ends if the test process dies.
//
//   testsupport::PrivateCups cups;
//   ASSERT_TRUE(cups.ok()) << cups.error();
//   ASSERT_EQ(cups.addPdfQueue("Slip", "w792h360"), "");
//   ... print to "Slip" ...
//   auto pdfs = cups.waitForPdfs(1, 60000);
#include <string>
#include <vector>

namespace testsupport {

class PrivateCups {
 public:
  PrivateCups();
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  bool ok() const { return error_.empty(); }
  // Why the scheduler could not be started; empty when it runs.
  const std::string& error() const { return error_; }
  const std::string& folder() const { return folder_; }
  const std::string& socket() const { return socket_; }

  // Adds an enabled queue of the PDF printer's driver whose default paper is the named size of its PPD: a
  // size of the PDF printer's own list ("A4", "Letter") or the slip form, "w792h360" (11 x 5 in).
  // Empty when done, else why not.
  std::string addPdfQueue(const std::string& name, const std::string& defaultPaper);

  // The PDFs the queues have written, by path, in the order of their names (the order of the jobs).
  std::vector<std::string> pdfs() const;
  // Waits until the scheduler has no job left and at least `count` PDFs are written; returns them
  // (fewer when the time ran out, none as soon as the scheduler failed a job: logTail() then says
  // why).
  std::vector<std::string> waitForPdfs(std::size_t count, int timeoutMs);
  // Removes the PDFs written so far.
  void clearPdfs();
  // The errors the scheduler logged for its jobs (a filter that failed, a job it stopped).
  std::vector<std::string> jobErrors() const;
  // For a failing test's message: the jobs' errors, then the last lines of the scheduler's log.
  std::string logTail(std::size_t lines = 30) const;

 private:
  bool answers() const;
  void stop();

  std::string folder_, socket_, error_;
  int pid_ = -1;
  bool serverSet_ = false, hadServer_ = false;
  std::string oldServer_;
};

// Runs a program found on the PATH (or in /usr/sbin, /sbin) with arguments, up to timeoutMs;
// its exit code (-1 when it could not be run or was stopped) and what it wrote to stdout and stderr.
struct ToolResult {
  int code = -1;
  std::string output;
};
ToolResult runTool(const std::string& program, const std::vector<std::string>& args, int timeoutMs = 30000);

}  // namespace testsupport
