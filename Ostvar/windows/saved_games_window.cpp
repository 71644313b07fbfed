/*
 * Lists the saved games of a folder in a table and renames or trashes the selected one. Row i of
 * the table shows games_[i], so reload() replaces both together and selected() turns a row back
 * into a game. Rename and delete take a copy of the selected game, ask through present(), act in
 * the alert's completion and then list the folder again. alert_ is the shared gate: while it is
 * set, renaming, deleting and closing do nothing. The close button and Escape both go through
 * close_manager(), and the finished signal then calls closed once.
 */
#include "Ostvar/windows/saved_games_window.hpp"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "Ostvar/saves/save_menu_rules.hpp"
#include "Ostvar/windows/alert_sheet.hpp"
#include "Ostvar/windows/window_layout.hpp"

namespace ostvar::windows {

namespace {

// frame() measures upwards from the bottom of this height: the title at y 340 with height 22 has
// its top edge 380 - 340 - 22 = 18 pixels below the top.
constexpr int kListWidth = 620, kListHeight = 380;

// A frame given from the bottom left of the content, as a widget's geometry.
QRect frame(int x, int y, int width, int height) { return from_lower_left(kListHeight, x, y, width, height); }

constexpr const char* kTitle = "Partidas salvas";
constexpr const char* kEmpty = "Nenhuma partida salva.";
constexpr const char* kNote =
    "As partidas apagadas vão para a Lixeira e podem ser recuperadas pelo gerenciador de arquivos.";

}  // namespace

SavedGamesWindow::SavedGamesWindow(saves::SaveLibrary library, QWidget* parent)
    : QDialog(parent), library_(std::move(library)) {
  setWindowTitle(QString::fromUtf8(kTitle));
  setWindowModality(Qt::WindowModal);
  setFixedSize(kListWidth, kListHeight);

  auto* title = new QLabel(QString::fromUtf8(kTitle), this);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPixelSize(15);
  title->setFont(bold);
  title->setGeometry(frame(20, 340, 580, 22));

  table_ = new QTableWidget(0, 3, this);
  table_->setGeometry(frame(20, 96, 580, 236));
  table_->setHorizontalHeaderLabels({QStringLiteral("Nome"), QStringLiteral("Fase"), QStringLiteral("Data")});
  table_->setColumnWidth(0, 260);
  table_->setColumnWidth(1, 150);
  table_->setColumnWidth(2, 150);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setHighlightSections(false);
  table_->setAlternatingRowColors(true);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setTextElideMode(Qt::ElideRight);
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The signal covers the player's own selections; reload() blocks it and updates the buttons
  // itself.
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { update_buttons(); });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { rename_selected(); });

  const QColor secondary = palette().color(QPalette::PlaceholderText);
  // The label lies inside the table's area (200 to 220 within 96 to 332) and is created after it,
  // so it is stacked above the empty table.
  empty_ = new QLabel(QString::fromUtf8(kEmpty), this);
  empty_->setGeometry(frame(20, 200, 580, 20));
  empty_->setAlignment(Qt::AlignCenter);
  QPalette empty_palette = empty_->palette();
  empty_palette.setColor(QPalette::WindowText, secondary);
  empty_->setPalette(empty_palette);

  note_ = new QLabel(QString::fromUtf8(kNote), this);
  note_->setGeometry(frame(20, 58, 580, 32));
  note_->setWordWrap(true);
  QFont small = note_->font();
  small.setPixelSize(11);
  note_->setFont(small);
  note_->setPalette(empty_palette);

  rename_ = new QPushButton(QString::fromUtf8("Renomear…"), this);
  rename_->setGeometry(frame(20, 16, 130, 32));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Return would then press
  // one of them.
  rename_->setAutoDefault(false);
  connect(rename_, &QPushButton::clicked, this, [this] { rename_selected(); });
  delete_ = new QPushButton(QString::fromUtf8("Apagar…"), this);
  delete_->setGeometry(frame(156, 16, 130, 32));
  delete_->setAutoDefault(false);
  connect(delete_, &QPushButton::clicked, this, [this] { delete_selected(); });
  close_ = new QPushButton(QStringLiteral("Fechar"), this);
  close_->setGeometry(frame(470, 16, 130, 32));
  close_->setAutoDefault(false);
  // Escape reaches reject(), which closes the same way.
  connect(close_, &QPushButton::clicked, this, [this] { close_manager(); });
  // ended_ stays set for the object's life, so closed is called at most once.
  connect(this, &QDialog::finished, this, [this](int) {
    if (ended_) return;
    ended_ = true;
    if (closed) closed();
  });

  // This comes last because listing touches the table, the empty label and the rename and delete
  // buttons, which must exist by then.
  reload();
}

// open() returns at once instead of waiting for the window to close, so callers learn of the end
// through closed.
void SavedGamesWindow::show_over() {
  reload();
  open();
  table_->setFocus();
}

std::string SavedGamesWindow::date_text(std::time_t date) const {
  return QLocale()
      .toString(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(date)), QLocale::ShortFormat)
      .toStdString();
}

void SavedGamesWindow::reload(const std::optional<std::string>& stem) {
  std::optional<std::string> keep = stem;
  // The selection is read before games_ is replaced, since selected() looks its row up in the old
  // list. If the kept game is gone afterwards, as after a move to the Trash, the first row is
  // taken.
  if (!keep) {
    if (const auto game = selected()) keep = game->slot();
  }
  games_ = library_.games();
  // Clearing and filling would otherwise signal selection changes while rows and games_ are still
  // being matched up. The block lasts until the method returns, hence the explicit
  // update_buttons() at the end.
  const QSignalBlocker quiet(table_);
  table_->clearSelection();
  table_->setRowCount(static_cast<int>(games_.size()));
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  for (std::size_t row = 0; row < games_.size(); ++row) {
    const saves::SavedGame& game = games_[row];
    const int r = static_cast<int>(row);
    auto* name = new QTableWidgetItem(QString::fromStdString(game.name));
    if (!game.can_rename()) name->setForeground(secondary);
    // The table owns its items and deletes the one a cell held before.
    table_->setItem(r, 0, name);
    table_->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(game.stage_title())));
    table_->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(date_text(game.date))));
  }
  // -1 means an empty list, where no row is selected and the empty label shows.
  int chosen = games_.empty() ? -1 : 0;
  if (keep) {
    for (std::size_t row = 0; row < games_.size(); ++row)
      if (games_[row].slot() == *keep) chosen = static_cast<int>(row);
  }
  if (chosen >= 0) table_->selectRow(chosen);
  empty_->setHidden(!games_.empty());
  update_buttons();
}

bool SavedGamesWindow::select(const std::string& stem) {
  for (std::size_t row = 0; row < games_.size(); ++row) {
    if (games_[row].slot() != stem) continue;
    table_->selectRow(static_cast<int>(row));
    // Selecting a row that is already selected emits no change, so the buttons are updated
    // directly.
    update_buttons();
    return true;
  }
  return false;
}

std::optional<saves::SavedGame> SavedGamesWindow::selected() const {
  const QList<QTableWidgetItem*> items = table_->selectedItems();
  if (items.isEmpty()) return std::nullopt;
  // Whole rows are selected one at a time, so the first item's row stands for all its cells.
  const int row = items.front()->row();
  if (row < 0 || static_cast<std::size_t>(row) >= games_.size()) return std::nullopt;
  // A copy is returned, so a command can keep its game while reload() replaces the list.
  return games_[static_cast<std::size_t>(row)];
}

void SavedGamesWindow::update_buttons() {
  const auto game = selected();
  rename_->setEnabled(game && game->can_rename() && alert_ == nullptr);
  delete_->setEnabled(game && alert_ == nullptr);
}

// Records the alert's texts before showing it, then holds alert_ until the player answers.
void SavedGamesWindow::present(AlertSheet* alert, std::function<void(int)> completion) {
  Alert shown{alert->message(), alert->informative(), {}};
  for (QPushButton* button : alert->buttons()) shown.buttons.push_back(button->text().toStdString());
  alerts_.push_back(std::move(shown));
  alert_ = alert;
  alert->present([this, completion = std::move(completion)](int response) {
    // Cleared before the completion runs, so that the completion no longer counts this alert as
    // showing.
    alert_ = nullptr;
    if (completion) completion(response);
    // update_buttons() reads alert_ when it runs, so a follow-up alert shown by then keeps the
    // buttons disabled.
    QTimer::singleShot(0, this, [this] { update_buttons(); });
  });
  update_buttons();
}

void SavedGamesWindow::report(const saves::LibraryError& error) {
  // No completion is needed here, which is why present() tests for an empty one.
  present(new AlertSheet(this, saves::kOperationFailed, error.description, {"OK"}, AlertSheet::Style::warning), {});
}

void SavedGamesWindow::rename_selected() {
  const auto game = selected();
  // A double click reaches this method without the button, so the button's conditions are tested
  // again.
  if (!game || !game->can_rename() || alert_ != nullptr) return;
  auto* alert =
      new AlertSheet(this, saves::rename_message(game->name), saves::rename_informative(), {"Renomear", "Cancelar"});
  QLineEdit* field = alert->add_field(game->name);
  // The game is captured by value because games_ may be replaced before the answer. The field is
  // read only in the completion, so it must still exist then.
  present(alert, [this, game = *game, field](int response) {
    if (response != 0) return;
    last_failure_ = std::nullopt;
    const auto renamed = library_.rename(game, field->text().toStdString());
    if (renamed) {
      reload(game.slot());
      if (changed) changed();
      return;
    }
    reload();
    // This refers into `renamed`, but the queued lambda captures a copy, which outlives it.
    const saves::LibraryError& error = renamed.error();
    last_failure_ = error.description;
    // Queued so that the failure alert is presented after the completion of the first one has
    // returned.
    QTimer::singleShot(0, this, [this, error] { report(error); });
  });
}

void SavedGamesWindow::delete_selected() {
  const auto game = selected();
  if (!game || alert_ != nullptr) return;
  auto* alert =
      new AlertSheet(this, saves::trash_message(game->name), saves::trash_informative(*game, date_text(game->date)),
                     {"Mover para a Lixeira", "Cancelar"}, AlertSheet::Style::warning);
  present(alert, [this, game = *game](int response) {
    if (response != 0) return;
    last_failure_ = std::nullopt;
    auto moved = library_.trash(game);
    if (moved) {
      // Written only on success: after a failed move it still holds the previous result.
      last_trashed_ = *moved;
      reload();
      if (changed) changed();
      return;
    }
    reload();
    // Unlike a failed rename, a failed move is announced too, so listeners can read the folder
    // again.
    if (changed) changed();
    const saves::LibraryError error = moved.error();
    last_failure_ = error.description;
    QTimer::singleShot(0, this, [this, error] { report(error); });
  });
}

void SavedGamesWindow::close_manager() {
  if (alert_ != nullptr) return;
  done(QDialog::Accepted);
}

// QDialog sends Escape and the title bar's close here, so neither can dismiss the window under an
// open alert.
void SavedGamesWindow::reject() { close_manager(); }

}  // namespace ostvar::windows
