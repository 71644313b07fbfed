#include "Ostvar/windows/live_window.hpp"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "Ostvar/front_end/front_end_driver.hpp"
#include "Ostvar/game/live_status.hpp"
#include "Ostvar/platform/cd_music_output.hpp"
#include "Ostvar/saves/save_folder.hpp"
#include "Ostvar/session/self_check_reads.hpp"
#include "Ostvar/session/serial_live_queue.hpp"
#include "Ostvar/windows/key_bindings_window.hpp"
#include "Ostvar/windows/synthetic_input.hpp"
#include "bridge/front_end_screens.hpp"
#include "bridge/live_session.hpp"
#include "common/player_words.hpp"
#include "media/cd_music.hpp"

namespace ostvar::windows {

namespace {

namespace vp = ov_media::viewport;

constexpr const char* kInitialGuidance = "A simulação parou. Você pode copiar, inspecionar ou reiniciar esta fase.";
constexpr const char* kInitialStatus = "MONDE01 · interface do motor 1.6 · sem entrada aplicada";
constexpr const char* kRateTooltip = "Velocidade do jogo: 1x = 30 quadros/s; a lógica de cada quadro não muda";
constexpr const char* kRecordTooltip = "Gravação de cliques, arrastos e teclas";
// The engine's technology and the view's, as the preview edition's titles name them.
constexpr const char* kEditionSuffix = " · C++ e OpenGL";
// The sound samples' folder in the data folder, as the import and
// `ovtool mkcd --sounds` lay it out.
constexpr const char* kSoundFolderName = "audio";

QRect to_qrect(const vp::Rect& r) { return QRectF(r.x, r.y, r.width, r.height).toAlignedRect(); }

QRect exact(const vp::Rect& r) {
  return QRect(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height));
}

// The stop panel: its widgets keep their places as its width changes, the
// title and the guidance on two lines when their text needs them.
class StopPanel : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<std::pair<QWidget*, presentation::StopPanelPart>> parts;
  QLabel* title = nullptr;
  QLabel* guidance = nullptr;

  // Places the widgets for the panel's width and the labels' texts.
  void arrange() {
    const auto lines = [this](const QLabel* label, presentation::StopPanelPart part) {
      if (label == nullptr) return 1;
      const double room = presentation::stop_panel_frame(part, width()).width;
      return label->fontMetrics().horizontalAdvance(label->text()) > room ? 2 : 1;
    };
    const int title_lines = lines(title, presentation::StopPanelPart::title);
    const int guidance_lines = lines(guidance, presentation::StopPanelPart::guidance);
    for (const auto& [widget, part] : parts) {
      widget->setGeometry(exact(presentation::stop_panel_frame(part, width(), title_lines, guidance_lines)));
    }
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    arrange();
  }
};

}  // namespace

// --- The game layout ------------------------------------------------------------------------

GameLayout::GameLayout(platform::GameView* game, QWidget* parent) : QWidget(parent), game_(game) {
  setGeometry(0, 0, 800, 704);
  game_->setParent(this);
  game_->setGeometry(0, 105, 800, 600);
}

void GameLayout::set_stop_panel(QWidget* panel) {
  stop_panel_ = panel;
  lay_out();
}

void GameLayout::add_control(QWidget* widget, presentation::Control control) {
  widget->setParent(this);
  controls_.emplace_back(widget, control);
  lay_out();
}

void GameLayout::set_scale_mode(vp::Mode mode) {
  scale_mode_ = mode;
  lay_out();
}

void GameLayout::set_immersive(bool immersive) {
  immersive_ = immersive;
  lay_out();
}

void GameLayout::set_player(bool player) {
  player_ = player;
  lay_out();
}

bool GameLayout::controls_hidden() const { return presentation::controls_hidden(state()); }

presentation::LayoutState GameLayout::state() const {
  presentation::LayoutState s;
  s.width = width();
  s.height = height();
  s.backing_scale = window() != nullptr && window()->windowHandle() != nullptr ? window()->devicePixelRatioF() : 1.0;
  s.scale_mode = scale_mode_;
  s.immersive = immersive_;
  s.player = player_;
  s.has_stop_panel = stop_panel_ != nullptr;
  s.stop_panel_shown = stop_panel_ != nullptr && !stop_panel_->isHidden();
  return s;
}

void GameLayout::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  lay_out();
}

void GameLayout::lay_out() {
  const presentation::GamePlacement placement = presentation::place_game(state());
  for (const auto& [widget, control] : controls_) {
    widget->setHidden(placement.controls_hidden);
    widget->setGeometry(exact(presentation::control_frame(control, width(), height())));
  }
  setAutoFillBackground(placement.black_background);
  if (placement.black_background) {
    // Black around the picture, the stop panel's lines light on it.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
  } else {
    setPalette(QPalette());
  }
  if (placement.game) game_->setGeometry(to_qrect(*placement.game));
  if (stop_panel_ != nullptr && placement.stop_panel) {
    stop_panel_->setGeometry(exact(*placement.stop_panel));
    stop_panel_->raise();
  }
}

// --- The window -----------------------------------------------------------------------------

LiveWindow::LiveWindow(LiveWindowOptions options, QWidget* parent)
    : QMainWindow(parent),
      player_edition_(options.setup.player_edition),
      validation_(options.setup.validation),
      selection_(options.setup.selection),
      diagnostic_(options.setup.diagnostic || options.setup.command_line.diagnostic),
      speed_(initial_speed(options)),
      game_fps_(settings::frame_rate(speed_)) {
  // The main thread, the clock and the live queue the game runs on.
  main_ = std::make_unique<QtMainThread>(this);
  queue_ = std::make_unique<session::SerialLiveQueue>();

  // The keys go through the player's shortcuts: the defaults until the
  // shortcuts file is loaded, once the window stands (wire_assistance).
  keys_ = std::make_unique<input::HotkeyRouter>(input::KeyBindings(), presentation::uptime_seconds, nullptr);

  // The game view and the window around it.
  view_ = new platform::GameView(keys_.get());
  // The legacy keys the shortcuts press and release go through the game
  // view's input to the game.
  keys_->set_key_sink([this](const input::KeyEvent& e) { view_->input().router_key(e.virtual_key, e.down); });
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(player_edition_ ? QSize(960, 720) : QSize(800, 705));
  setMouseTracking(true);
  update_title();
  setMinimumSize(640, 550);
  layout_ = new GameLayout(view_, this);
  setCentralWidget(layout_);

  build_controls(speed_);
  build_stop_panel();
  wire_view_input();

  if (player_edition_) {
    build_notice();
    layout_->set_player(true);
    setMinimumSize(640, 480);
    stop_guidance_->setText(QString::fromUtf8(game::kPlayerGuidance));
    static_cast<StopPanel*>(stop_panel_)->arrange();
  }

  // The live game, given what it runs on, makes its parts: the movies play
  // over the game view, saved games are written on a queue of their own, and
  // the CD music comes from the data folder's tracks checked against the
  // import manifest (no digests when it cannot be read: no track is used).
  game::LiveGame::Setup setup = std::move(options.setup);
  setup.host = this;
  setup.clock = &clock_;
  setup.queue = queue_.get();
  settings_ = setup.settings;
  if (settings_ != nullptr && !diagnostic_) audio_ = settings::load_audio_settings(*settings_);
  save_queue_ = std::make_unique<session::SerialLiveQueue>();
  movie_view_ = std::make_unique<platform::MovieOverGameView>(*view_);
  setup.with_parts = true;
  setup.movie_view = movie_view_.get();
  setup.save_queue = save_queue_.get();
  if (!setup.cd_music) {
    music::CdMusicSources music;
    music.data_folder = setup.data_folder;
    if (auto digests = ov_media::cd_music::read_manifest(setup.manifest_path)) music.digests = std::move(*digests);
    music.file_output = platform::cd_music_file_output();
    music.bytes_output = platform::cd_music_bytes_output();
    setup.cd_music = std::move(music);
  }
  // The sound effects: the data folder's samples, on the system's output.
  // The output is opened here, on the main thread, where its feed runs; the
  // sound player the live game makes on its queue finds it open (or
  // refused: "sem dispositivo", and the game plays on silently).
  if (setup.sound_folder.empty() && !setup.data_folder.empty()) {
    setup.sound_folder = (std::filesystem::path(setup.data_folder) / kSoundFolderName).string();
  }
  if (setup.effects_sink == nullptr && !setup.validation && !setup.sound_folder.empty()) {
    effects_sink_ = std::make_unique<platform::SystemSink>(options.effects_device);
    std::error_code missing;
    if (std::filesystem::is_directory(setup.sound_folder, missing)) effects_sink_->start();
    setup.effects_sink = effects_sink_.get();
  }
  game_ = std::make_unique<game::LiveGame>(std::move(setup));
  view_->input().set_game(game_.get());
  wire_parts();
  wire_settings(options.display);
  wire_assistance();
  wire_recording();

  // Centred, in front, the game view taking the keys.
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  show();
  raise();
  activateWindow();
  view_->setFocus(Qt::OtherFocusReason);
}

LiveWindow::~LiveWindow() {
  // The feed mixes the live game's sound player: it stops first.
  effects_feed_.reset();
  // Nothing of the view reaches the game any more; nothing more runs on the
  // main thread for the live queue, and a live queue waiting for it goes on.
  keys_->set_key_sink({});
  view_->input().set_game(nullptr);
  view_->input().set_listener(nullptr);
  // The frame loop ends, so the queue's work comes to an end; the saved
  // games already asked for are written.
  game_->close();
  if (game_->saves() != nullptr) game_->saves()->flush_saves();
  main_->close();
  // The queues end their work (the game still there), then the game goes,
  // then the movies over the view. The live queue hands saves to the save
  // queue and the save queue hands their ends back to the live queue: the
  // live queue's work runs out first, then the save queue ends (its last
  // commits still finding the live queue), then the live queue.
  std::promise<void> drained;
  queue_->post([&drained] { drained.set_value(); });
  drained.get_future().wait();
  save_queue_.reset();
  queue_.reset();
  game_.reset();
  // The sound player gone, its output may close.
  effects_sink_.reset();
  movie_view_.reset();
  view_->play_presenter().stop();
  // The view goes before the key router it holds.
  delete layout_;
}

void LiveWindow::build_controls(settings::GameSpeed speed) {
  play_ = new QPushButton(QStringLiteral("Executar"), this);
  step_ = new QPushButton(QStringLiteral("Avançar quadro"), this);
  reset_ = new QPushButton(QStringLiteral("Reiniciar"), this);
  status_ = new QLabel(QString::fromUtf8(kInitialStatus), this);
  record_ = new QPushButton(QStringLiteral("Nova gravação"), this);
  record_->setToolTip(QString::fromUtf8(kRecordTooltip));
  export_ = new QPushButton(QStringLiteral("Exportar entrada"), this);
  mode_ = new QTabBar(this);
  mode_->addTab(QStringLiteral("Jogar"));
  mode_->addTab(QStringLiteral("Validar"));
  mode_->setCurrentIndex(validation_ ? 1 : 0);
  rate_ = new QComboBox(this);
  for (const settings::GameSpeed s : settings::kAllGameSpeeds) {
    rate_->addItem(QString::fromUtf8("Velocidade " + settings::menu_title(s)));
  }
  rate_->setCurrentIndex(static_cast<int>(speed));
  rate_->setToolTip(QString::fromUtf8(kRateTooltip));
  music_ = new QLabel(this);
  QFont small = music_->font();
  small.setPointSize(10);
  music_->setFont(small);

  connect(play_, &QPushButton::clicked, this, [this] { perform(session::Command::play); });
  connect(step_, &QPushButton::clicked, this, [this] { perform(session::Command::step); });
  connect(reset_, &QPushButton::clicked, this, [this] { perform(session::Command::reset); });

  const std::pair<QWidget*, presentation::Control> row[] = {
      {play_, presentation::Control::play},     {step_, presentation::Control::step},
      {reset_, presentation::Control::reset},   {status_, presentation::Control::status},
      {record_, presentation::Control::record}, {export_, presentation::Control::export_input},
      {mode_, presentation::Control::mode},     {rate_, presentation::Control::rate},
      {music_, presentation::Control::music},
  };
  for (const auto& [widget, control] : row) {
    widget->setFocusPolicy(Qt::NoFocus);
    // The player edition shows none of them.
    if (player_edition_) {
      widget->hide();
    } else {
      layout_->add_control(widget, control);
    }
  }
}

void LiveWindow::build_stop_panel() {
  auto* panel = new StopPanel(layout_);
  panel->setGeometry(15, 704 - 105 - 160, 770, 160);
  stop_panel_ = panel;

  stop_title_ = new QLabel(QString::fromUtf8(game::kStopTitle), panel);
  QFont bold = stop_title_->font();
  bold.setBold(true);
  bold.setPointSize(13);
  stop_title_->setFont(bold);
  stop_title_->setStyleSheet(QStringLiteral("color: red;"));
  stop_title_->setWordWrap(true);

  copy_stop_ = new QPushButton(QString::fromUtf8("Copiar relatório"), panel);
  connect(copy_stop_, &QPushButton::clicked, this, [this] { copy_stop_report(); });

  stop_text_ = new QPlainTextEdit(panel);
  stop_text_->setReadOnly(true);
  stop_text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  stop_text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  stop_text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  stop_text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(12);
  stop_text_->setFont(mono);

  stop_guidance_ = new QLabel(QString::fromUtf8(kInitialGuidance), panel);
  stop_guidance_->setWordWrap(true);

  continue_ = new QPushButton(QStringLiteral("Continuar campanha"), panel);
  continue_->hide();
  // It presses Enter on the open legacy screen (nothing without one).
  connect(continue_, &QPushButton::clicked, this, [this] {
    if (front_end::FrontEndDriver* host = game_ ? game_->front_end() : nullptr; host != nullptr) {
      host->continue_campaign();
    }
    if (observer_ != nullptr) observer_->campaign_continued();
  });

  panel->parts = {{stop_title_, presentation::StopPanelPart::title},
                  {copy_stop_, presentation::StopPanelPart::copy_button},
                  {stop_text_, presentation::StopPanelPart::report},
                  {stop_guidance_, presentation::StopPanelPart::guidance},
                  {continue_, presentation::StopPanelPart::continue_button}};
  panel->title = stop_title_;
  panel->guidance = stop_guidance_;
  panel->arrange();
  copy_stop_->setFocusPolicy(Qt::NoFocus);
  continue_->setFocusPolicy(Qt::NoFocus);

  panel->hide();
  layout_->set_stop_panel(panel);
}

void LiveWindow::wire_view_input() {
  // The view is the window's child: it never outlives the window, and the
  // destructor takes the window away from it before the game goes.
  view_->input().set_listener(this);
}

void LiveWindow::wire_parts() {
  // The CD music: the image OSTVAR_CD_MUSIC_BIN names or the track files,
  // the stored music level, its label in the controls row.
  if (music::GameMusic* music = game_->cd_music(); music != nullptr) {
    music->configure(music::cd_music_image_from_environment());
    music->apply_music_level(audio_);
    music_->setText(QString::fromStdString(music->music_label()));
  }
}

// --- What the live game asks of the window ---------------------------------------------------

void LiveWindow::post(std::function<void()> work) { main_->post(std::move(work)); }

void LiveWindow::run_and_wait(std::function<void()> work) { main_->run_and_wait(std::move(work)); }

presentation::Presenter* LiveWindow::presenter() { return &view_->play_presenter(); }

void LiveWindow::show_view(bool visible) {
  view_->setVisible(visible);
  if (visible) view_->setFocus(Qt::OtherFocusReason);
}

std::optional<std::string> LiveWindow::present(const session::Picture& picture) {
  if (auto shown = view_->present(picture.pixels, picture.palette); !shown) return shown.error().description;
  return std::nullopt;
}

void LiveWindow::redraw_still(const session::Picture& picture) {
  // Its failure leaves the old picture.
  if (!view_->isHidden()) (void)view_->present(picture.pixels, picture.palette);
}

std::optional<presentation::DirectMetrics> LiveWindow::direct_metrics(double start, double end, bool detailed) {
  return view_->test_metrics(start, end, detailed);
}

bool LiveWindow::window_visible() { return isVisible(); }

void LiveWindow::show_markers(const presentation::OrderQueueMarkers& markers) { view_->show_waypoints(markers); }

void LiveWindow::sound_player(ov_audio::EffectPlayback* player) {
  // The player is made once, with the stored effects gain; the feed keeps
  // the output full from its mixer every 10 ms.
  effects_feed_.reset();
  if (player != nullptr && effects_sink_ != nullptr) {
    effects_feed_ = std::make_unique<platform::EffectsFeed>(*player, *effects_sink_);
  }
}

void LiveWindow::music_label(const std::string& text) { music_->setText(QString::fromStdString(text)); }

void LiveWindow::recorded(std::uint64_t frame, const input::LiveInputEvent& event) {
  if (recording_) keep_recorded(frame, event.to_json());
}

void LiveWindow::saves_changed() {
  if (observer_ != nullptr) observer_->saves_changed();
}

void LiveWindow::release_input(bool focus) {
  view_->input().release_keys();
  if (focus) view_->setFocus(Qt::OtherFocusReason);
}

void LiveWindow::pointer_driven_until(double until) { view_->input().set_synthetic_until(until); }

void LiveWindow::set_modern_routing(bool enabled) { keys_->set_modern_enabled(enabled); }

void LiveWindow::stage_shown(const session::CampaignSelection& selection) {
  selection_ = selection;
  update_title();
  display_stop("", false, ov_common::FrontEndScreen::None);
}

void LiveWindow::title_changed(const session::CampaignSelection& selection) {
  selection_ = selection;
  update_title();
}

void LiveWindow::loaded_shown(std::uint64_t, const session::CampaignSelection& selection) {
  selection_ = selection;
  update_title();
  display_stop("", false, ov_common::FrontEndScreen::None);
  raise();
  activateWindow();
}

void LiveWindow::show_sheet(const std::string& message, const std::string& detail, std::function<void()> closed) {
  // Modal to this window only, like a sheet; its one button closes it.
  namespace words = ov_common::player_words;
  auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                              QString::fromStdString(words::without_codes(message)), QMessageBox::Ok, this);
  box->setInformativeText(QString::fromStdString(words::without_codes(detail)));
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, [closed = std::move(closed)](int) {
    if (closed) closed();
  });
  box->open();
}

void LiveWindow::option_changed(session::OptionRow row, std::uint32_t value) {
  // The options screen's changes are kept in the settings and take effect
  // at once (the difficulty from the next stage start); the better paths
  // are not kept in a diagnostic run, the modern hotkeys in every run.
  switch (row) {
    case session::OptionRow::modern_hotkeys:
      set_modern_hotkeys(value != 0);
      break;
    case session::OptionRow::better_paths:
      if (!diagnostic_) set_modern_paths(value != 0);
      break;
    case session::OptionRow::speed:
      if (const auto speed = settings::game_speed_from_raw(value)) set_speed(*speed);
      break;
    case session::OptionRow::difficulty:
      if (const auto difficulty = settings::difficulty_from_raw(value)) set_difficulty(*difficulty);
      break;
  }
}

void LiveWindow::open_key_bindings() {
  show_key_bindings();
  if (observer_ != nullptr) observer_->key_bindings_shown();
}

void LiveWindow::refuse() { QApplication::beep(); }

void LiveWindow::quit() {
  if (observer_ != nullptr && observer_->quit_requested()) return;
  close_window();
  QApplication::quit();
}

void LiveWindow::perform(session::Command command, game::Completion completion) {
  game_->perform(command, std::move(completion));
}

void LiveWindow::toggle() { perform(running_ ? session::Command::pause : session::Command::play); }

void LiveWindow::release_keys() { view_->input().release_keys(); }

// --- Deliveries and the stop panel -------------------------------------------------------------

void LiveWindow::delivered(const session::Delivery& d) {
  const session::Status& st = d.status;
  delivered_status_ = st;
  running_ = st.standing == session::Standing::running;
  front_end_screen_ = st.front_end_screen;
  play_->setText(running_ ? QStringLiteral("Pausar") : QStringLiteral("Executar"));
  view_->set_hides_system_cursor(d.hide_cursor);
  stop_reason_ = st.stop_reason;
  display_stop(game_->stop_report(), st.campaign_end.has_value(), st.front_end_screen);
  std::string label = d.label;
  // The picture's rate comes with the snapshots; a periodic delivery
  // without one shows the last rate measured.
  if (d.snapshot) {
    const session::NativeMetrics& m = d.snapshot->metrics;
    if (m.direct) {
      display_fps_ = m.direct->display_fps;
    } else if (m.presenter) {
      display_fps_ = m.presenter->display_fps;
    }
  }
  if (running_) {
    char text[64];
    std::snprintf(text, sizeof text, " · tela %.1f fps", display_fps_);
    label += text;
  }
  if (!d.save_notice.empty()) label += " · " + d.save_notice;
  // Files the window could not use stay named while it runs.
  if (const std::string files = unusable_files(); !files.empty()) label += " · " + files;
  status_->setText(QString::fromStdString(label));
  if (notice_ != nullptr) {
    // A save or load the player asked for shows for a while; a paused
    // stage says so while it stays paused.
    if (d.save_notices != save_notices_seen_) {
      save_notices_seen_ = d.save_notices;
      if (!d.save_notice.empty()) {
        save_notice_shown_ = d.save_notice;
        notice_timer_->start(kNoticeMilliseconds);
      }
    }
    tell_unusable_files();
    paused_in_stage_ = st.standing == session::Standing::paused && st.frames > 0;
    show_notice();
  }
  if (!d.answered && d.snapshot && observer_ != nullptr) observer_->snapshot_updated(*d.snapshot);
}

void LiveWindow::build_notice() {
  notice_ = new QLabel(view_);
  notice_->setObjectName(QStringLiteral("notice"));
  notice_->setStyleSheet(
      QStringLiteral("QLabel#notice { background: rgba(0, 0, 0, 170); color: white; padding: 6px 10px; "
                     "border-radius: 4px; font-size: 14px; }"));
  notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
  notice_->setFocusPolicy(Qt::NoFocus);
  notice_->move(12, 12);
  notice_->hide();
  notice_timer_ = new QTimer(this);
  notice_timer_->setSingleShot(true);
  connect(notice_timer_, &QTimer::timeout, this, &LiveWindow::end_save_notice);
}

std::string LiveWindow::unusable_files() const {
  std::string files = settings_ != nullptr ? settings_->problem() : std::string();
  if (!bindings_notice_.empty()) files += (files.empty() ? "" : " · ") + bindings_notice_;
  return files;
}

void LiveWindow::tell_unusable_files() {
  // The player edition shows no status line: the files it names show over
  // the game for a while, each time what they say changes.
  if (notice_ == nullptr) return;
  std::string files = unusable_files();
  if (files == files_notice_seen_) return;
  files_notice_seen_ = files;
  if (files.empty()) return;
  save_notice_shown_ = std::move(files);
  notice_timer_->start(kNoticeMilliseconds);
  show_notice();
}

void LiveWindow::end_save_notice() {
  save_notice_shown_.clear();
  if (notice_timer_ != nullptr) notice_timer_->stop();
  show_notice();
}

void LiveWindow::set_hold_notice(std::string notice) {
  hold_notice_ = std::move(notice);
  show_notice();
}

void LiveWindow::show_notice() {
  if (notice_ == nullptr) return;
  std::string text = save_notice_shown_;
  const std::string paused = hold_notice_.empty() ? std::string(kPausedNotice) : hold_notice_;
  if (paused_in_stage_) text = text.empty() ? paused : text + " · " + paused;
  if (text.empty()) {
    notice_->hide();
    return;
  }
  // The player reads no codes; a copied stop report keeps them.
  notice_->setText(QString::fromStdString(ov_common::player_words::without_codes(text)));
  notice_->adjustSize();
  notice_->show();
  notice_->raise();
}

void LiveWindow::display_stop(const std::string& report, bool campaign_end,
                              ov_common::FrontEndScreen front_end_screen) {
  // The panel shows the report as the player reads it; "Copiar relatório"
  // copies it whole.
  const game::StopPanelText text = game::stop_panel_text(report, player_edition_);
  if (report != shown_report_) {
    shown_report_ = report;
    stop_text_->setPlainText(QString::fromStdString(text.report));
    stop_text_->moveCursor(QTextCursor::Start);
    stop_text_->ensureCursorVisible();
  }
  const bool hidden = report.empty() && (!campaign_end || front_end_screen != ov_common::FrontEndScreen::None);
  const bool was_hidden = stop_panel_->isHidden();
  stop_panel_->setHidden(hidden);
  const bool playable = front_end_screen == ov_common::FrontEndScreen::None && hidden;
  play_->setEnabled(playable);
  step_->setEnabled(playable);
  continue_->hide();
  stop_title_->setText(QString::fromStdString(text.title));
  stop_guidance_->setText(QString::fromStdString(text.guidance));
  static_cast<StopPanel*>(stop_panel_)->arrange();
  if (hidden != was_hidden) layout_->lay_out();
}

void LiveWindow::copy_stop_report() {
  if (shown_report_.empty()) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(shown_report_));
}

std::string LiveWindow::title_for(const session::CampaignSelection& selection, bool player_edition) {
  if (player_edition) return "Ostvar";
  if (selection.is_menu()) return std::string("Ostvar · menu original") + kEditionSuffix;
  std::string mission = selection.mission;
  for (std::size_t at = mission.find(".ETA"); at != std::string::npos; at = mission.find(".ETA", at)) {
    mission.erase(at, 4);
  }
  const auto difficulty = settings::difficulty_from_raw(selection.difficulty);
  const std::string title = difficulty ? std::string(settings::title(*difficulty)) : std::string();
  return mission + " · " + title + kEditionSuffix;
}

void LiveWindow::update_title() { setWindowTitle(QString::fromStdString(title_for(selection_, player_edition_))); }

// --- Closing -----------------------------------------------------------------------------------

void LiveWindow::close_window() {
  closing_ = true;
  close();
}

void LiveWindow::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    // The close box: pause, hide, keep the window and its session.
    perform(session::Command::menu);
    hide();
    event->ignore();
    if (observer_ != nullptr) observer_->closed_by_player();
    return;
  }
  closing();
  QMainWindow::closeEvent(event);
}

void LiveWindow::closing() {
  // The held button is released, the game told the input was cancelled, and
  // every key the router holds let go.
  view_->input().release_keys();
  game_->close();
  // The key-bindings editor goes with the game window.
  if (hotkey_preferences_ != nullptr) hotkey_preferences_->close();
}

// --- Self-check services ---------------------------------------------------------------------

void LiveWindow::read_memory(std::uint32_t address, std::uint32_t length, Answer answer) {
  queue_->post([this, address, length, answer = std::move(answer)] {
    nlohmann::json result = session::read_memory(game_->session(), address, length);
    main_->post([answer, result = std::move(result)] { answer(result); });
  });
}

void LiveWindow::capture(const std::string& path, Answer answer) {
  queue_->post([this, path, answer = std::move(answer)] {
    session::Session& live = game_->session();
    live.stop_running();
    view_->play_presenter().stop();
    const std::optional<session::Picture> picture = live.picture();
    if (!picture) {
      main_->post([answer] { answer({{"error", "NativePixelsUnavailable"}}); });
      return;
    }
    const char* transport = live.validation() ? "validation-texture" : "async-slot-texture";
    nlohmann::json result;
    // The live queue waits while the main thread draws and writes the
    // picture: no frame changes the session's buffers meanwhile.
    main_->run_and_wait([&] {
      const presentation::SurfaceView surface = picture->pixels;
      const presentation::PaletteView colours = picture->palette;
      if (auto shown = view_->present(surface, colours); !shown) {
        result = {{"error", shown.error().description}};
        return;
      }
      auto evidence = view_->capture(path, surface, colours);
      if (!evidence) {
        result = {{"error", evidence.error().description}};
        return;
      }
      result = {{"pixelsChecked", evidence->pixels_checked},
                {"path", evidence->path},
                {"sha256", evidence->sha256},
                {"transport", transport}};
    });
    if (result.is_null()) return;  // the window is closing
    main_->post([answer, result = std::move(result)] { answer(result); });
  });
}

std::string LiveWindow::presentation_diagnostics(double since) const {
  const auto yes = [](bool b) { return std::string(b ? "true" : "false"); };
  const bool visible = isVisible() && windowHandle() != nullptr && windowHandle()->isExposed();
  std::string text =
      "window visible " + yes(visible) + " key " + yes(isActiveWindow()) + " metalHidden " + yes(view_->isHidden());
  const auto direct = view_->direct_presented_times(since);
  const auto all_direct = view_->direct_presented_times(-1e300);
  text += " · oneShot " + std::to_string(direct.size()) + "/" + std::to_string(all_direct.size());
  const presentation::Presenter& p = view_->play_presenter();
  const auto m = p.metrics(0, presentation::uptime_seconds(), false);
  const auto failure = p.current_failure();
  text += " · presenter running " + yes(p.presenting()) + " published " + std::to_string(m.published) + " submitted " +
          std::to_string(m.submitted) + " dropped " + std::to_string(m.publication_drops) + " presented " +
          std::to_string(p.presented_times(since).size()) + "/" + std::to_string(p.presented_count()) + " zeroTimes " +
          std::to_string(p.zero_presented()) + " failure " + (failure ? *failure : std::string("-"));
  text += " · shellPictures - stop " + (stop_reason_ ? *stop_reason_ : std::string("-"));
  return text;
}

std::vector<double> LiveWindow::presented_times(double since) const {
  std::vector<double> times = view_->direct_presented_times(since);
  const auto presented = view_->play_presenter().presented_times(since);
  times.insert(times.end(), presented.begin(), presented.end());
  std::sort(times.begin(), times.end());
  return times;
}

void LiveWindow::counters(Answer answer) {
  queue_->post([this, answer = std::move(answer)] {
    nlohmann::json result = session::live_counters(game_->session());
    main_->post([answer, result = std::move(result)] { answer(result); });
  });
}

void LiveWindow::alliance_state(Answer answer) {
  queue_->post([this, answer = std::move(answer)] {
    nlohmann::json result = session::alliance_state(game_->session());
    main_->post([answer, result = std::move(result)] { answer(result); });
  });
}

bool LiveWindow::deliver_synthetic(const input::LiveInputEvent& event) {
  return game_->program_input(event).has_value();
}

void LiveWindow::on_live_queue(std::function<void()> work) { queue_->post(std::move(work)); }

bool LiveWindow::benchmark_click(double x, double y, bool right, int click_count, Qt::KeyboardModifiers modifiers) {
  return click_game_view(*view_, x, y, right, click_count, modifiers);
}

bool LiveWindow::benchmark_pointer(double x, double y) { return move_pointer_over(*view_, x, y); }

}  // namespace ostvar::windows
