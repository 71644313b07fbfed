#include "Ostvar/windows/import_window.hpp"
#include "Ostvar/windows/window_layout.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ostvar::windows {
namespace {

constexpr int kImportWidth = 600;
constexpr int kImportHeight = 330;

constexpr const char* kHeading = "Bem-vindo ao Ostvar";
constexpr const char* kChoose = "Escolher o CD…";
constexpr const char* kChooserTitle = "Escolha a imagem ou a pasta do CD do Ostvar";
constexpr const char* kChooserPrompt = "Importar";
constexpr const char* kChooserMessage = "Selecione OSTVAR_BR_.BIN, o arquivo .CUE, uma imagem .ISO ou a pasta do CD.";
constexpr const char* kBody =
    "Para jogar, o aplicativo precisa dos arquivos do CD original brasileiro do Ostvar, que não acompanham este "
    "aplicativo.\n"
    "\n"
    "1. Tenha à mão o seu CD original: a imagem que você mesmo fez dele (os arquivos OSTVAR_BR_.BIN e "
    "OSTVAR_BR_.CUE, ou um .ISO) ou a pasta com os arquivos do CD.\n"
    "2. Clique em “Escolher o CD…” e selecione o arquivo .BIN, .CUE ou .ISO, ou a pasta com os arquivos do CD.\n"
    "\n"
    "Os arquivos são conferidos e copiados uma única vez para a pasta de dados do jogo, ";
constexpr const char* kBodyEnd = ". A música só vem da imagem .BIN.";

// A frame given from the content's lower-left corner, as the layout counts.
QRect from_bottom(int x, int y, int width, int height) { return from_lower_left(kImportHeight, x, y, width, height); }

// The chooser takes a file, or a folder when the player presses "Importar"
// with the folder selected (double-clicking a folder still opens it).
class SourceChooser : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  void accept() override {
    const QStringList chosen = selectedFiles();
    if (chosen.size() == 1 && QFileInfo(chosen.first()).isDir()) {
      Q_EMIT fileSelected(chosen.first());
      done(QDialog::Accepted);
      return;
    }
    QFileDialog::accept();
  }
};

// A one-line label that shortens long texts in the middle; the whole text
// stays in its tooltip.
class MiddleElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  void set_line(const QString& text) {
    whole_ = text;
    setToolTip(text);
    setText(fontMetrics().elidedText(text, Qt::ElideMiddle, width()));
  }
  const QString& line() const { return whole_; }

 private:
  QString whole_;
};

MiddleElidedLabel* status_of(QLabel* label) { return static_cast<MiddleElidedLabel*>(label); }

}  // namespace

ImportWindow::ImportWindow(ostvar::import::ImportPlace place, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint),
      place_(std::move(place)) {
  setWindowTitle(QString::fromUtf8(kTitle));
  setFixedSize(kImportWidth, kImportHeight);

  auto* heading = new QLabel(QString::fromUtf8(kHeading), this);
  QFont bold = heading->font();
  bold.setPixelSize(17);
  bold.setBold(true);
  heading->setFont(bold);
  heading->setGeometry(from_bottom(24, 280, 552, 26));

  // The data folder by its place in the home folder, as a player finds it.
  QString folder = QString::fromStdString(place_.folder);
  const QString home = QDir::homePath();
  if (folder.startsWith(home + QLatin1Char('/'))) folder = QStringLiteral("~") + folder.mid(home.size());
  auto* body = new QLabel(QString::fromUtf8(kBody) + folder + QString::fromUtf8(kBodyEnd), this);
  body->setWordWrap(true);
  body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  body->setGeometry(from_bottom(24, 96, 552, 176));

  progress_ = new QProgressBar(this);
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setGeometry(from_bottom(24, 70, 552, 16));
  progress_->hide();

  status_ = new MiddleElidedLabel(this);
  status_->setGeometry(from_bottom(24, 46, 552, 20));
  QPalette secondary = status_->palette();
  secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
  status_->setPalette(secondary);

  choose_ = new QPushButton(QString::fromUtf8(kChoose), this);
  choose_->setGeometry(from_bottom(416, 12, 164, 30));
  connect(choose_, &QPushButton::clicked, this, &ImportWindow::choose_source);
  // Return chooses too (at once, without the button's pressed-look delay).
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, [this] {
      if (choose_->isEnabled()) choose_source();
    });
  }

  quit_ = new QPushButton(QString::fromUtf8(kQuitTitle), this);
  quit_->setGeometry(from_bottom(320, 12, 90, 30));
  connect(quit_, &QPushButton::clicked, this, [this] {
    if (back_) {
      close();
      return;
    }
    // The application's quit closes every window first: this one gives way
    // then, even during an import.
    quitting_ = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  });

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

ImportWindow::~ImportWindow() {
  if (reports_) {
    const std::lock_guard<std::mutex> hold(reports_->lock);
    reports_->window = nullptr;
  }
  if (!worker_.joinable()) return;
  if (busy_) {
    worker_.detach();
  } else {
    worker_.join();
  }
}

QMessageBox* ImportWindow::alert() const { return qobject_cast<QMessageBox*>(alert_.data()); }
QFileDialog* ImportWindow::chooser() const { return qobject_cast<QFileDialog*>(chooser_.data()); }

void ImportWindow::present() {
  show();
  raise();
  activateWindow();
}

void ImportWindow::set_return_to_game(std::function<void()> back) {
  back_ = std::move(back);
  update_quit_button();
}

void ImportWindow::update_quit_button() {
  quit_->setText(QString::fromUtf8(back_ ? kBackTitle : kQuitTitle));
  // The longer title takes room to the left of its place.
  quit_->setGeometry(back_ ? from_bottom(270, 12, 140, 30) : from_bottom(320, 12, 90, 30));
  // Quitting abandons a copy; the game is not returned to during one.
  quit_->setEnabled(!back_ || !busy_);
}

void ImportWindow::choose_source() {
  if (busy_ || (chooser_ && chooser_->isVisible())) return;
  auto* chooser = new SourceChooser(this, QString::fromUtf8(kChooserTitle));
  chooser->setOption(QFileDialog::DontUseNativeDialog);
  chooser->setFileMode(QFileDialog::ExistingFile);
  chooser->setAcceptMode(QFileDialog::AcceptOpen);
  chooser->setLabelText(QFileDialog::Accept, QString::fromUtf8(kChooserPrompt));
  // The message goes below the chooser's own controls.
  if (auto* grid = qobject_cast<QGridLayout*>(chooser->layout())) {
    auto* message = new QLabel(QString::fromUtf8(kChooserMessage), chooser);
    message->setWordWrap(true);
    grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
  }
  chooser->setNameFilters({QStringLiteral("CD (*.bin *.BIN *.cue *.CUE *.iso *.ISO)"), QStringLiteral("* (*)")});
  chooser->setWindowModality(Qt::WindowModal);
  chooser->setAttribute(Qt::WA_DeleteOnClose);
  // Accepted or cancelled, the chooser goes (a dialog's end only hides it),
  // so that the button opens a new one.
  connect(chooser, &QDialog::finished, chooser, &QObject::deleteLater);
  chooser_ = chooser;
  QPointer<ImportWindow> self(this);
  connect(chooser, &QFileDialog::fileSelected, this, [self](const QString& path) {
    if (self && !path.isEmpty()) self->start(path);
  });
  chooser->open();
}

void ImportWindow::start(const QString& path) {
  if (busy_) return;
  busy_ = true;
  // "Sair" stays: quitting abandons the copy (see the destructor).
  choose_->setEnabled(false);
  update_quit_button();
  progress_->setValue(0);
  progress_->show();
  const std::string chosen = path.toStdString();
  status_of(status_)->set_line(QString::fromStdString(ostvar::import::opening_status(chosen)));
  if (worker_.joinable()) worker_.join();  // the previous import's thread, already done

  // The import runs on its own thread; it reports only by posting to this
  // window, in order, on the main thread, and only while the window exists
  // (a post that is still queued when it goes is dropped with it).
  if (!reports_) {
    reports_ = std::make_shared<Reports>();
    reports_->window = this;
  }
  worker_ = std::thread([reports = reports_, chosen, place = place_] {
    const auto post = [&reports](auto work) {
      const std::lock_guard<std::mutex> hold(reports->lock);
      if (ImportWindow* window = reports->window; window != nullptr) {
        QMetaObject::invokeMethod(
            window, [window, work = std::move(work)]() mutable { work(*window); }, Qt::QueuedConnection);
      }
    };
    ostvar::import::RunOptions options;
    options.progress = [&post](double fraction, const std::string& text) {
      post([fraction, line = QString::fromStdString(text)](ImportWindow& window) {
        window.show_progress(fraction, line);
      });
    };
    auto outcome = ostvar::import::import_from(chosen, place, options);
    post([outcome = std::move(outcome)](ImportWindow& window) { window.finish(outcome); });
  });
}

void ImportWindow::show_progress(double fraction, const QString& text) {
  const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  // The bar only moves forward.
  progress_->setValue(std::max(progress_->value(), static_cast<int>(std::lround(clamped * kProgressSteps))));
  status_of(status_)->set_line(text);
}

void ImportWindow::finish(const ostvar::import::Result<ostvar::import::Report, ostvar::import::Error>& outcome) {
  busy_ = false;
  choose_->setEnabled(true);
  update_quit_button();
  if (!outcome) {
    progress_->hide();
    status_of(status_)->set_line(QString());
    const QString description = QString::fromStdString(outcome.error().description());
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kFailureTitle),
                                QString::fromUtf8(kFailureTitle), QMessageBox::Ok, this);
    box->setInformativeText(description);
    // Wide enough that a long description reads as a paragraph, not a column.
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 400px; }"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    alert_ = box;
    box->open();
    Q_EMIT import_failed(description);
    return;
  }
  progress_->setValue(kProgressSteps);
  status_of(status_)->set_line(QString::fromStdString(ostvar::import::imported_status(*outcome)));
  hide();
  if (finished) finished(*outcome);
  Q_EMIT import_succeeded();
}

void ImportWindow::set_menu_bar(QMenuBar* bar) {
  const int height = bar->sizeHint().height();
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->isWindow()) continue;
    child->move(child->x(), child->y() + height);
  }
  bar->setParent(this);
  bar->setGeometry(0, 0, kImportWidth, height);
  bar->show();
  setFixedSize(kImportWidth, kImportHeight + height);
}

void ImportWindow::closeEvent(QCloseEvent* event) {
  if (!may_close() && !quitting_) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
  if (back_ && !quitting_) {
    // The game stays as it was: paused, behind this window until now.
    const std::function<void()> back = back_;
    back();
  }
}

}  // namespace ostvar::windows
