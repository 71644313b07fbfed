/*
 * Lays out a fixed window over a CampaignChoice and passes what the user picks in the lists on to
 * it. create() reads the catalogue first, so a catalogue that cannot be read gives an error and no
 * window. Picking a stage refills the versions through change_stage(). begin() hands the file and
 * difficulty read from the lists to `selected`, while back() hides the window and calls
 * `cancelled`.
 */
#include "Ostvar/windows/campaign_chooser.hpp"
#include "Ostvar/windows/window_layout.hpp"

#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace ostvar::windows {

namespace {

constexpr int kChooserWidth = 580, kChooserHeight = 370;

// Places a widget by its frame measured from the content's lower left corner.
void place(QWidget* widget, int x, int y, int width, int height) {
  // The height is needed to turn the coordinates over: the heading, at y 300 and 42 high, has its
  // top at 370 - 300 - 42 = 28. Changing kChooserHeight therefore moves every widget placed here.
  widget->setGeometry(from_lower_left(kChooserHeight, x, y, width, height));
}

QLabel* label(QWidget* parent, const char* caption, int x, int y, int width, int height) {
  auto* l = new QLabel(QString::fromUtf8(caption), parent);
  place(l, x, y, width, height);
  return l;
}

}  // namespace

session::Result<std::unique_ptr<CampaignChooser>, session::CampaignError> CampaignChooser::create(
    const std::string& manifest_path, QWidget* parent) {
  auto catalog = session::read_campaign_catalog(manifest_path);
  if (!catalog) return session::fail(std::move(catalog).error());
  return std::make_unique<CampaignChooser>(std::move(*catalog), parent);
}

CampaignChooser::CampaignChooser(session::CampaignCatalog catalog, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      choice_(std::move(catalog)) {
  setWindowTitle(QString::fromUtf8("Ostvar · Campanha"));
  setFixedSize(kChooserWidth, kChooserHeight);

  // The heading, the subtitle and the three rows, then the two buttons.
  QLabel* heading = label(this, "Ostvar", 30, 300, 520, 42);
  QFont font = heading->font();
  font.setPointSize(30);
  font.setWeight(QFont::DemiBold);
  heading->setFont(font);
  label(this, "Escolha uma fase e a dificuldade para começar.", 30, 253, 520, 35)->setWordWrap(true);

  label(this, "Fase", 30, 214, 110, 22);
  stage_ = new QComboBox(this);
  place(stage_, 145, 210, 405, 28);
  // The stage number travels as the item's data; change_stage() reads that and not the row or the
  // title.
  for (const int number : choice_.stages()) stage_->addItem(qt_text(session::stage_item_title(number)), number);

  label(this, "Versão", 30, 168, 110, 22);
  variant_ = new QComboBox(this);
  place(variant_, 145, 164, 405, 28);

  label(this, "Dificuldade", 30, 122, 110, 22);
  difficulty_ = new QComboBox(this);
  place(difficulty_, 145, 118, 405, 28);
  for (const std::string_view title : session::kDifficultyTitles) difficulty_->addItem(qt_text(title));
  // Row 1 is normal. It is set before the list is connected below, so the handler does not run for
  // it.
  difficulty_->setCurrentIndex(1);

  start_ = new QPushButton(QString::fromUtf8("Iniciar fase"), this);
  place(start_, 390, 35, 160, 32);
  start_->setDefault(true);
  cancel_ = new QPushButton(QString::fromUtf8("Voltar ao jogo"), this);
  place(cancel_, 200, 35, 175, 32);
  cancel_->setAutoDefault(false);

  // `activated` fires when the user picks an entry, not when code sets the row. Code that changes
  // the stage list must call change_stage() itself.
  connect(stage_, &QComboBox::activated, this, [this] { change_stage(); });
  connect(variant_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // An empty list reports -1, which would turn into a huge index in the cast.
    if (index >= 0) choice_.choose_variant(static_cast<std::size_t>(index));
  });
  connect(difficulty_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) choice_.choose_difficulty(static_cast<std::uint32_t>(index));
  });
  connect(start_, &QPushButton::clicked, this, [this] { begin(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { back(); });

  // The versions of the first stage, and the window centred.
  change_stage();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kChooserWidth / 2, kChooserHeight / 2));
}

void CampaignChooser::show_chooser(bool can_return) {
  cancel_->setVisible(can_return);
  show();
  raise();
  activateWindow();
}

void CampaignChooser::change_stage() {
  const QVariant tag = stage_->currentData();
  // Clearing and refilling the list would report passing rows, such as -1 and then 0, to
  // choose_variant(). The signals stay blocked until the method returns, so the setCurrentIndex(0)
  // below is silent too.
  const QSignalBlocker quiet(variant_);
  variant_->clear();
  // An empty stage list gives no valid data, and choice_ is then not asked. In either case the
  // versions stay empty and disabled, and mission() returns an empty string.
  if (!tag.isValid() || !choice_.change_stage(tag.toInt())) {
    variant_->setEnabled(false);
    return;
  }
  // The title is what the user sees; the file, kept as the item's data, is what mission() returns.
  for (const session::VariantItem& item : choice_.variants())
    variant_->addItem(qt_text(item.title), qt_text(item.file));
  variant_->setCurrentIndex(0);
  variant_->setEnabled(choice_.variants_enabled());
}

std::string CampaignChooser::mission() const { return variant_->currentData().toString().toStdString(); }

std::uint32_t CampaignChooser::difficulty() const {
  // With no row selected the index is -1, which becomes 0 instead of wrapping to a huge unsigned
  // number.
  return static_cast<std::uint32_t>(std::max(0, difficulty_->currentIndex()));
}

void CampaignChooser::begin() {
  if (selected) selected(mission(), difficulty());
}

void CampaignChooser::back() {
  // Hidden before the owner is told, so the owner can show the chooser again, or bring another
  // window forward, from the callback.
  hide();
  if (cancelled) cancelled();
}

// Return starts, wherever the focus is in the window: the lists and the
// buttons pass the key on, and it reaches the window whether or not the
// window system has made it the active one.
void CampaignChooser::keyPressEvent(QKeyEvent* event) {
  // Key_Enter is the one on the numeric keypad.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    begin();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CampaignChooser::closeEvent(QCloseEvent* event) {
  // Hidden rather than closed: the chooser keeps its choices.
  event->ignore();
  // The close box takes the cancel button's path, even while that button is hidden because there
  // is no game to return to, so `cancelled` must cope with that case.
  back();
}

}  // namespace ostvar::windows
