#include "run/FailureLog.h"

namespace tarnwick::run {

std::string Bracketed(std::string_view path) {
  std::string text = "「";
  text += path;
  text += "」";
  return text;
}

std::string FailureText(std::error_code ec, std::string_view path, std::string_view note) {
  std::string text;
  if (!path.empty()) text = Bracketed(path) + "\n";
  text += ec.message();
  if (!note.empty()) {
    text += '\n';
    text += note;
  }
  return text;
}

bool FailureLog::Told(std::error_code ec, std::string_view path, std::string_view note) {
  if (!ec) return false;
  if (stopped_) return true;  // said once
  if (ec == std::errc::not_connected ||
      (ec == std::errc::io_error && gone_ && !path.empty() && gone_(path))) {
    stopped_ = true;
    std::string text(note);
    if (!text.empty()) text += '\n';
    text +=
        "ファイルシステムに接続できなくなったので、実行を止めました。残りのファイルは処理していませ"
        "ん。";
    // A failure still waiting to be told (one that says where a file's old bytes are, say) is not
    // lost to the stop: the message told at the end holds both, in order.
    const std::optional<std::string> waiting = last_;
    Fail(FailureText(ec, path, text));
    if (waiting) last_ = *waiting + "\n\n" + *last_;
    return true;
  }
  Fail(FailureText(ec, path, note));
  return true;
}

void FailureLog::Fail(std::string text) {
  if (observer_) observer_(text);
  if (all_.size() < kKept) all_.push_back(text);
  last_ = std::move(text);
  ++count_;
}

std::optional<std::string> FailureLog::TakeLast() {
  auto last = std::move(last_);
  // A moved-from optional still holds a value, so without the reset Pending() would stay true.
  last_.reset();
  return last;
}

}  // namespace tarnwick::run
