// The check dialog's captures (check_dialog.h): a file, the clipboard, and a
// serial port read live, with the file every byte goes to as it arrives and
// the timer that brings the dialog up to date.

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <utility>

#include "window/check_dialog.h"
#include "window/pair_plane.h"

using exprgen::checker::CheckObserver;
using exprgen::checker::CheckOptions;
using exprgen::checker::Failure;
using exprgen::checker::PairStatus;
using exprgen::checker::Pass;
using exprgen::checker::Summary;
using WindowText = exprgen::SettingsControls::WindowText;

// Brings each pair's status to the picture as its line is judged, and
// collects the failing lines for the table's next refresh.
class CheckDialog::LiveObserver final : public CheckObserver {
 public:
  explicit LiveObserver(CheckDialog& dialog) : dialog_(dialog) {}

  // Called from inside Feed as the checker judges a line, so the picture follows the bytes at
  // once, while the table's rows wait in pendingRows_ for the next Refresh.
  void OnPairStatus(std::size_t pair, PairStatus status) override {
    dialog_.Plane->SetStatus(pair, status);
  }
  // Only the picture starts afresh when the target does. Rows already queued or shown for the
  // earlier pass stay, and liveRows_ goes on counting from where it was.
  void OnRestart(const Pass&) override { dialog_.Plane->ResetStatuses(); }
  void OnFailure(const Failure& failure) override {
    // As many as the finished check keeps; the rest are counted.
    const CheckOptions limits;
    // The cap is the sum of both limits because failing and unreadable lines share this one queue.
    // Past it no row is added, but the totals still grow, since Refresh takes them from the
    // checker and not from the rows.
    if (dialog_.liveRows_ >= limits.maxFailuresKept + limits.maxUnreadableKept) return;
    ++dialog_.liveRows_;
    dialog_.pendingRows_.push_back(RowOfFailure(failure));
  }

 private:
  CheckDialog& dialog_;
};

// Refused during a live capture because both kinds of capture use the same checker_ and raw_,
// which the port goes on feeding.
bool CheckDialog::OpenCaptureFile(const QString& path) {
  if (LiveRunning()) {
    SetMessage(QStringLiteral("Stop reading the port before checking another capture."), true);
    return false;
  }
  QString error;
  const std::optional<QByteArray> bytes = ReadFileBytes(path, error);
  if (!bytes) {
    SetMessage(QStringLiteral("Cannot read the capture %1: %2.").arg(path, error), true);
    return false;
  }
  return CheckCapture(*bytes, path);
}

void CheckDialog::PasteClipboard() {
  // The clipboard's bytes as they are: a terminal's CR LF, NULs and bytes
  // that are not UTF-8 all reach the checker.
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  QByteArray bytes;
  if (mime != nullptr) {
    for (const QString& format :
         {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")}) {
      // A format that is present but empty does not end the search: the next one is tried, and the
      // loop stops at the first that yields bytes.
      if (mime->hasFormat(format)) bytes = mime->data(format);
      if (!bytes.isEmpty()) break;
    }
    // Last resort: the text has been through a QString and is encoded again, so bytes that were
    // not valid text may differ from what was copied. The raw formats above therefore come first.
    if (bytes.isEmpty() && mime->hasText()) bytes = mime->text().toUtf8();
  }
  if (bytes.isEmpty()) {
    SetMessage(QStringLiteral("The clipboard holds no text to check."), true);
    return;
  }
  CheckCapture(bytes, QStringLiteral("the clipboard"));
}

// Lists the ports anew without losing what the user typed: clearing the box empties its edit text
// too, so that is taken first and put back last.
void CheckDialog::RefreshPorts() {
  const QString typed = PortComboBox->currentText();
  PortComboBox->clear();
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    QString text = info.portName();
    if (!info.description().isEmpty()) text += QStringLiteral(" - ") + info.description();
    // The device path travels as the item's data, and PortLocation returns that in place of the
    // text shown, which may carry a description no port could be opened by.
    PortComboBox->addItem(text, info.systemLocation());
  }
  PortComboBox->setEditText(typed);
}

QString CheckDialog::PortLocation() const {
  const QString text = PortComboBox->currentText().trimmed();
  const int item = PortComboBox->findText(text, Qt::MatchExactly);
  // Only the whole text of an item matches. For an item "ttyUSB0 - Adapter", typing just "ttyUSB0"
  // finds nothing here and falls through to be returned as the bare name.
  if (item >= 0) return PortComboBox->itemData(item).toString();
  // A path as typed; a bare name is looked for in /dev.
  if (text.contains(QLatin1Char('/'))) return QFileInfo(text).absoluteFilePath();
  return text;
}

// Everything that can refuse the start comes before port_ is set, so after a false return
// LiveRunning is as it was. Until then the local unique_ptr owns the port, and each early return
// destroys it.
bool CheckDialog::StartLive() {
  if (LiveRunning()) return false;
  bool ok = false;
  const int baud = BaudComboBox->currentText().trimmed().toInt(&ok);
  // Text such as "9600 baud" fails the conversion, and "0" or "-1" converts but is turned away by
  // the second test.
  if (!ok || baud <= 0) {
    SetMessage(QStringLiteral("The rate must be a whole number of bits per second, such as 9600."),
               true);
    return false;
  }
  const QString location = PortLocation();
  if (location.isEmpty()) {
    SetMessage(
        QStringLiteral(
            "Pick a serial port from the list, or type its device path (such as /dev/ttyUSB0)."),
        true);
    return false;
  }
  auto port = std::make_unique<QSerialPort>();
  port->setPortName(location);
  port->setBaudRate(baud);
  port->setDataBits(QSerialPort::Data8);
  port->setParity(QSerialPort::NoParity);
  port->setStopBits(QSerialPort::OneStop);
  port->setFlowControl(QSerialPort::NoFlowControl);
  if (!port->open(QIODevice::ReadOnly)) {
    SetMessage(QStringLiteral("Cannot open %1: %2.").arg(location, port->errorString()), true);
    return false;
  }
  portText_ = QStringLiteral("%1 at %2 baud").arg(location).arg(baud);
  captureOrigin_ = portText_;
  if (!BeginCheck()) {
    port->close();
    return false;
  }
  // Kept for the next time, as typed.
  SetSetting(WindowText::CheckPort, PortComboBox->currentText().trimmed().toStdString());
  SetSetting(WindowText::CheckBaud, std::to_string(baud));
  QString fileError;
  // A capture file that cannot be made does not stop the reading: the bytes are still kept in
  // raw_, and the user is told below.
  const bool kept = OpenCaptureFileForLive(fileError);
  port_ = port.release();
  port_->setParent(this);
  // BeginCheck has to come first, as the checker must exist to be given an observer, and the
  // observer has to be in place before readyRead is connected, or the first lines would miss the
  // picture.
  observer_ = std::make_unique<LiveObserver>(*this);
  checker_->SetObserver(observer_.get());

  connect(port_, &QSerialPort::readyRead, this, [this] {
    if (port_ == nullptr) return;
    Feed(port_->readAll());
    if (checker_->LastPairRead()) {
      EndLive(
          QStringLiteral("Read the line of the program's last pair (%1) from %2: reading stopped")
              .arg(Number(program_->PairCount()), portText_),
          false);
    }
  });
  // Queued: the port is closed and let go of here, which must not happen
  // inside the port's own error report.
  const QPointer<QSerialPort> which(port_);
  connect(
      port_, &QSerialPort::errorOccurred, this,
      [this, which](QSerialPort::SerialPortError error) {
        if (which.isNull() || which.data() != port_) return;
        switch (error) {
          case QSerialPort::ResourceError:
          case QSerialPort::DeviceNotFoundError:
            // The system's words here are often a stale "temporarily unavailable".
            PortFailed(QStringLiteral("the port is gone: unplugged, or its other end closed"));
            break;
          case QSerialPort::ReadError:
            PortFailed(QStringLiteral("reading failed: %1").arg(port_->errorString()));
            break;
          case QSerialPort::PermissionError:
          case QSerialPort::UnknownError:
            PortFailed(port_->errorString());
            break;
          default:
            break;
        }
      },
      Qt::QueuedConnection);

  refreshTimer_.start();
  UpdateButtons();
  // Nothing has arrived yet, so the flag is set by hand to make Refresh show the empty summary and
  // the missing pairs at once.
  dirty_ = true;
  Refresh();
  // Told after Refresh, which writes the message line itself and would replace this warning.
  if (!kept) {
    SetMessage(
        QStringLiteral(
            "Reading %1, but the capture is not written to a file (%2): Save Capture keeps it.")
            .arg(portText_, fileError),
        true);
  }
  return true;
}

// A new file in the capture folder, named for the moment reading began.
bool CheckDialog::OpenCaptureFileForLive(QString& error) {
  captureFile_.reset();
  captureFilePath_.clear();
  captureFileFailed_ = false;
  const QDir folder(CaptureFolder());
  if (!folder.mkpath(QStringLiteral("."))) {
    error = QStringLiteral("cannot make the folder %1").arg(folder.path());
    return false;
  }
  const QString stamp =
      QDateTime::fromSecsSinceEpoch(clock()).toString(QStringLiteral("yyyyMMdd-HHmmss"));
  // The first try has no number, the next ends in "-2", and so on up to "-999", for captures begun
  // within the same second.
  for (int n = 1; n < 1000; ++n) {
    const QString name = n == 1 ? QStringLiteral("capture-%1.txt").arg(stamp)
                                : QStringLiteral("capture-%1-%2.txt").arg(stamp).arg(n);
    auto file = std::make_unique<QFile>(folder.filePath(name));
    // Unbuffered: each piece reaches the system as it arrives, so a kill
    // loses nothing already read.
    if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
      captureFilePath_ = file->fileName();
      captureFile_ = std::move(file);
      return true;
    }
    // Only a name already taken leads to the next number. Any other failure, such as a folder that
    // cannot be written, would repeat for every name, so it ends the search.
    if (file->error() != QFileDevice::OpenError || QFileInfo::exists(file->fileName()) == false) {
      error = file->errorString();
      return false;
    }
  }
  error = QStringLiteral("no free file name");
  return false;
}

void CheckDialog::Feed(const QByteArray& bytes) {
  if (bytes.isEmpty() || !checker_) return;
  // A short write counts as a failure. The flag then stops further writes to the file and makes
  // Refresh leave the message line alone, so this warning stays visible.
  if (captureFile_ && !captureFileFailed_ && captureFile_->write(bytes) != bytes.size()) {
    captureFileFailed_ = true;
    SetMessage(QStringLiteral(
                   "Cannot write the capture to %1: %2. Reading goes on; Save Capture keeps it.")
                   .arg(captureFilePath_, captureFile_->errorString()),
               true);
  }
  raw_.append(bytes);
  // What the target prints after its last pair (its program starting over)
  // is kept but not checked, as with `exprgen check --port`.
  checker_->FeedToLastPair(View(bytes));
  dirty_ = true;
}

void CheckDialog::Refresh() {
  if (!dirty_ || !checker_) return;
  dirty_ = false;
  const Summary summary = checker_->CurrentSummary();
  ShowSummary(summary, false);
  // The exchange hands the rows to the table and leaves the queue empty, so no row is added twice.
  if (!pendingRows_.empty()) FailureModel->AppendRows(std::exchange(pendingRows_, {}));
  if (program_) {
    // Built whole each time rather than appended, because the missing ranges change as further
    // lines arrive.
    std::vector<CheckRow> missing;
    for (const auto& [first, last] : checker_->MissingSoFar())
      missing.push_back(MissingRow(first, last, *program_));
    FailureModel->ReplaceMissingRows(std::move(missing));
  }
  if (captureFileFailed_) return;
  SetMessage(
      QStringLiteral("Reading %1, 8 data bits, no parity, 1 stop bit: %2 so far, checked %3. Every "
                     "byte is written to %4.")
          .arg(portText_, BytesText(raw_.size()), programNote_,
               captureFile_ ? captureFilePath_ : QStringLiteral("no file")));
}

void CheckDialog::StopLive() {
  if (!LiveRunning()) return;
  EndLive(QStringLiteral("Stopped reading %1").arg(portText_), false);
}

void CheckDialog::PortFailed(const QString& reason) {
  EndLive(QStringLiteral("The line %1 went away (%2): reading stopped").arg(portText_, reason),
          true);
}

// Shared end of a live capture, whether by Stop, the last pair or a lost line. A second call finds
// port_ null and does nothing.
void CheckDialog::EndLive(const QString& headline, bool lost) {
  if (port_ == nullptr) return;
  // Whatever the port still buffers belongs to the capture.
  if (port_->isOpen()) Feed(port_->readAll());
  // Cleared before the port is closed, so anything that runs from here on, FinishCheck included,
  // sees that no capture is live.
  QSerialPort* port = std::exchange(port_, nullptr);
  port->disconnect(this);
  port->close();
  // Not deleted directly, since this may be running inside the port's own readyRead signal.
  port->deleteLater();
  refreshTimer_.stop();
  // Must be worked out before the reset below, which closes the file and empties the pointer.
  const bool kept = captureFile_ && !captureFileFailed_;
  captureFile_.reset();
  FinishCheck();
  const QString note = AfterCheckNote();
  const QString where =
      kept ? QStringLiteral("Every byte read is in %1.").arg(captureFilePath_)
           : QStringLiteral("Everything read is kept: Save Capture writes it out.");
  SetMessage(
      headline +
          QStringLiteral(" after %1, checked %2. ").arg(BytesText(raw_.size()), programNote_) +
          where + note,
      lost || !note.isEmpty());
}

void CheckDialog::closeEvent(QCloseEvent* event) {
  if (!LiveRunning()) {
    QDialog::closeEvent(event);
    return;
  }
  QMessageBox box(
      QMessageBox::Question, windowTitle(),
      QStringLiteral("A capture is being read from %1.\n\nStop reading, or keep reading with the "
                     "dialog closed?")
          .arg(portText_),
      QMessageBox::Cancel, this);
  box.setObjectName(QStringLiteral("CloseWhileReadingBox"));
  QPushButton* stop = box.addButton(QStringLiteral("Stop Reading"), QMessageBox::AcceptRole);
  QPushButton* keep = box.addButton(QStringLiteral("Keep Reading"), QMessageBox::AcceptRole);
  box.setDefaultButton(keep);
  box.exec();
  // Both added buttons have the same role, so the button itself is compared. Cancel or Escape
  // matches neither and leaves the dialog open; Keep Reading closes it while the port goes on
  // being read.
  if (box.clickedButton() == stop) {
    StopLive();
    QDialog::closeEvent(event);
  } else if (box.clickedButton() == keep) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

bool CheckDialog::MayQuit() {
  if (!LiveRunning()) return true;
  QMessageBox box(
      QMessageBox::Question, windowTitle(),
      QStringLiteral("A capture is being read from %1.\n\nStop reading and quit?").arg(portText_),
      QMessageBox::Yes | QMessageBox::Cancel,
      isVisible() ? static_cast<QWidget*>(this) : parentWidget());
  // The dialog may be hidden with its capture still running, after Keep Reading, and the question
  // then belongs to the parent window.
  box.setObjectName(QStringLiteral("QuitWhileReadingBox"));
  box.setDefaultButton(QMessageBox::Cancel);
  if (box.exec() != QMessageBox::Yes) return false;
  StopLive();
  return true;
}
