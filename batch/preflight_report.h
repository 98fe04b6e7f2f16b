#pragma once
// The lines of a preflight and what they found.

#include <ostream>
#include <string>
#include <string_view>

#include "names/entry_lookup.h"

namespace batch {

class PreflightReport {
 public:
  explicit PreflightReport(std::ostream& out) : out_(out) {}

  void say(std::string_view text) { out_ << text << '\n'; }
  // Something a run would stop on, send a described upload to the failed
  // directory for, or lose entries by.
  void problem(std::string_view text) {
    problems_ = true;
    out_ << "  problem: " << text << '\n';
  }
  // The same, where the lines already tell it.
  void problemSeen() { problems_ = true; }
  // Worth knowing; a run goes on as it should.
  void warning(std::string_view text) { out_ << "  warning: " << text << '\n'; }
  // A line that belongs under one not yet written: said by release().
  void hold(std::string_view text) { held_ += std::string(text) + '\n'; }
  void release() {
    out_ << held_;
    held_.clear();
  }

  bool problems() const { return problems_; }
  // Where the lines go, for another writer of lines among them.
  std::ostream& stream() { return out_; }

 private:
  std::ostream& out_;
  bool problems_ = false;
  std::string held_;
};

// CP437 text for the terminal, in quotes.
std::string quoted(std::string_view cp437);
// A DOS path in quotes, and the host path it stands for.
std::string shown(dos::EntryLookup& lookup, std::string_view dosPath);
// A host path as one word of a shell command the sysop may paste: in
// single quotes unless it needs none.
std::string shellWord(std::string_view hostPath);

}  // namespace batch
