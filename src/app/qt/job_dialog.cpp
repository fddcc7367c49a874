// The run parameters dialog: the job's folder and input file, its title and the run options.
#include "app/qt/job_dialog.hpp"

#include "app/qt/dialog_widgets.hpp"
#include "app/qt/job_files.hpp"
#include "app/qt/main_window.hpp"
#include "app/qt/text.hpp"
#include "common/utilities.hpp"
#include "job/job.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <system_error>

namespace klt {

namespace {

namespace fs = std::filesystem;

// Lets the user pick a job's input file and run options. The constructor loads the controls from
// the job's settings and shared words; folder_, job_name_, extension_ and chosen_ are the dialog's
// own copies, so cancelling leaves the job as it was. Choosing a folder refills the job list,
// while choosing a job or browsing for a file leads to show_input_file, which sets chosen_ and the
// labels. accept_choice checks these and is the one place that writes to the job and the window's
// menu.
const QString current_folder_entry = QStringLiteral("\"Cartella Corrente\"");


// The text can be selected with the mouse for copying, and the minimum width keeps room for a path
// while the label is still empty.
QLabel* path_label(int id) {
    auto* label = numbered(new QLabel, id);
    label->setMinimumWidth(360);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// Works in a fixed order: copy the settings, create the controls, lay them out, set their values,
// connect the signals. The job and window are held by reference and must outlive the dialog.
RunParametersDialog::RunParametersDialog(Job& job, MainWindow& window)
    : QDialog(&window), job_(job), window_(window) {
    setObjectName(QStringLiteral("101"));
    setWindowTitle(QStringLiteral("Assegna Parametri Esecuzione"));
    const SharedWords& words = job.shared;
    folder_ = job.settings.job_folder;
    job_name_ = job.settings.job_name;
    extension_ = job.settings.input_extension;

    folders_ = numbered(new QComboBox, 1004);
    jobs_ = numbered(new QComboBox, 1005);
    repeat_results_ = numbered(new QCheckBox(QStringLiteral("&Ripetizione Risultati")), 1006);
    delete_work_files_ =
        numbered(new QCheckBox(QString::fromUtf8("&Cancella Files di Lavoro al Termine dell'Esecuzione")), 1022);
    screen_output_ = numbered(new QCheckBox(QStringLiteral("&Abilitato")), 1008);
    screen_pause_ = numbered(new QCheckBox(QStringLiteral("Con &Pausa")), 1009);
    graphic_ = numbered(new QCheckBox(QStringLiteral("Caratteri &Grafici")), 1010);
    file_output_ = numbered(new QCheckBox(QStringLiteral("A&bilitato")), 1011);
    paginated_ = numbered(new QCheckBox(QStringLiteral("&Impaginato")), 1012);
    results_in_report_ = numbered(new QRadioButton(QStringLiteral("Sull'Output di Programma")), 1000);
    results_text_ = numbered(new QRadioButton(QStringLiteral("Su File di Testo    (.RST)")), 1001);
    results_binary_ = numbered(new QRadioButton(QStringLiteral("Su File Binario      (.RST)")), 1019);
    browse_ = numbered(new QPushButton(QStringLiteral("&Sfoglia...")), 1007);
    browse_->setAutoDefault(false);
    path_ = path_label(1013);
    // Never visible, but still filled and cleared with the other labels, because accept_choice
    // tests its text.
    name_ = numbered(new QLabel, 1014);
    name_->hide();
    title_ = path_label(1015);
    auto* ok = numbered(new QPushButton(QStringLiteral("&OK")), 1);
    // Enter means OK here; the other push buttons give up auto-default so that they do not take it
    // over.
    ok->setDefault(true);
    auto* cancel = numbered(new QPushButton(QStringLiteral("Annulla")), 2);
    cancel->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Nome Cartella")), 0, 0);
    layout->addWidget(folders_, 1, 0);
    layout->addWidget(new QLabel(QStringLiteral("Nome Lavoro")), 0, 1);
    layout->addWidget(jobs_, 1, 1);
    layout->addWidget(browse_, 1, 2);
    layout->addWidget(group(QStringLiteral("Percorso"), {path_, name_}), 2, 0, 1, 3);
    layout->addWidget(group(QStringLiteral("Titolo Lavoro"), {title_}), 3, 0, 1, 3);
    layout->addWidget(repeat_results_, 4, 0);
    layout->addWidget(delete_work_files_, 4, 1, 1, 2);
    layout->addWidget(group(QStringLiteral("Output su Video"), {screen_output_, screen_pause_, graphic_}), 5, 0);
    layout->addWidget(group(QStringLiteral("Output su File"), {file_output_, paginated_}), 5, 1);
    layout->addWidget(group(QStringLiteral("Risultati"), {results_in_report_, results_text_, results_binary_}), 6, 0,
                      1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    layout->addLayout(buttons, 5, 2, 2, 1);

    delete_work_files_->setChecked(words.run_option(5) == 1);
    // Must come before fill_jobs, which can enable this box again when the shown job has a control
    // file.
    repeat_results_->setChecked(false);
    repeat_results_->setEnabled(false);
    // The first entry carries no item data; folder_chosen tells it from the real folders by its
    // index 0.
    folders_->addItem(current_folder_entry);
    for (const std::string& name : list_job_folders(job.settings.base_folder))
        folders_->addItem(file_name_text(name), QByteArray::fromStdString(name));
    fill_jobs();
    screen_output_->setChecked(words.run_option(6) == 1);
    screen_pause_->setChecked(words.run_option(4) == 1);
    graphic_->setChecked(words.run_option(8) == 1);
    file_output_->setChecked(words.output_state != 0);
    paginated_->setChecked(words.run_option(2) == 1);
    // Negative means the program's report, zero a text file and positive a binary file;
    // accept_choice writes the same three cases back as -1, 0 and 1.
    const int results = words.run_option(3);
    (results < 0 ? results_in_report_ : results == 0 ? results_text_ : results_binary_)->setChecked(true);

    // Connected last because filling a combo box emits currentIndexChanged: the first item added
    // to an empty one becomes current. Earlier connections would run folder_chosen while the
    // dialog is still being set up.
    connect(folders_, &QComboBox::currentIndexChanged, this, &RunParametersDialog::folder_chosen);
    connect(jobs_, &QComboBox::currentIndexChanged, this, &RunParametersDialog::job_chosen);
    connect(browse_, &QPushButton::clicked, this, &RunParametersDialog::browse);
    connect(ok, &QPushButton::clicked, this, &RunParametersDialog::accept_choice);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns the dialog to having no file chosen. With the labels empty, accept_choice refuses until
// show_input_file runs again. folder_, job_name_ and extension_ are kept, since fill_jobs and
// browse still need them.
void RunParametersDialog::clear_choice() {
    repeat_results_->setChecked(false);
    repeat_results_->setEnabled(false);
    path_->clear();
    name_->clear();
    title_->clear();
    chosen_.clear();
}

// The job list of the working folder, with the shown job chosen and its file shown.
void RunParametersDialog::fill_jobs() {
    // Clearing, adding and selecting would each emit a change and call job_chosen halfway through;
    // the blocker lasts until this method returns.
    const QSignalBlocker quiet(jobs_);
    jobs_->clear();
    const std::vector<JobEntry> jobs = list_jobs(folder_, extension_);
    for (const JobEntry& entry : jobs)
        jobs_->addItem(file_name_text(entry.name), QByteArray::fromStdString(entry.file.string()));
    // Undoes the automatic choice of the first item, so that no job appears chosen unless one is
    // found below.
    jobs_->setCurrentIndex(-1);
    const auto shown = shown_job_name(jobs, job_name_);
    // A blank working name leaves the list filled but nothing chosen.
    if (!shown) return;
    job_name_ = *shown;
    for (int i = 0; i < static_cast<int>(jobs.size()); ++i) {
        // Several files can share a name before the first dot; the first in list order is taken.
        if (jobs[static_cast<std::size_t>(i)].name != *shown) continue;
        jobs_->setCurrentIndex(i);
        show_input_file(jobs[static_cast<std::size_t>(i)].file);
        return;
    }
    std::error_code ec;
    // A name that is not in the list is still shown if the folder holds a file with that name and
    // extension.
    const fs::path file = folder_ / (*shown + extension_);
    if (fs::is_regular_file(file, ec)) show_input_file(file);
}

// The common end of every way to choose a file: sets chosen_ and the three labels together, so
// that they describe the same file. A file without a readable title leaves the title empty, which
// later stops OK.
void RunParametersDialog::show_input_file(const fs::path& file) {
    chosen_ = file;
    path_->setText(path_text(file));
    name_->setText(path_text(file.filename()));
    title_->setText(program_text(read_job_title(file)));
    std::error_code ec;
    // Results can be repeated only if an earlier run left its control file beside the input: for
    // beam.dat that is beam.008 in the same folder.
    const fs::path control_file = file.parent_path() / (file.stem().string() + ".008");
    repeat_results_->setEnabled(fs::exists(control_file, ec));
}

// Drops the old choice before filling the list for the new folder. job_name_ stays, so fill_jobs
// starts from the same working name there.
void RunParametersDialog::folder_chosen(int index) {
    if (!folders_->isEnabled()) return;
    clear_choice();
    if (index > 0) {
        // list_job_folders removed the trailing underscore, so it is put back: the entry ponte
        // leads to ponte_ under the base folder. The extension also goes back to .DAT, as browsing
        // may have changed it.
        folder_ = job_.settings.base_folder / (folders_->itemData(index).toByteArray().toStdString() + "_");
        extension_ = ".DAT";
    }
    fill_jobs();
}

void RunParametersDialog::job_chosen(int index) {
    // Index -1 means that nothing is chosen, so there is no item data to read.
    if (!jobs_->isEnabled() || index < 0) return;
    clear_choice();
    const fs::path file = jobs_->itemData(index).toByteArray().toStdString();
    const std::string name = file.filename().string();
    // Cuts at the first dot, as list_jobs does, so the name compares equal to its list entry; a
    // name without a dot is kept whole.
    job_name_ = name.substr(0, name.find('.'));
    show_input_file(file);
}

void RunParametersDialog::browse() {
    // Done before the file dialog opens, so cancelling that dialog leaves no file chosen and OK
    // without effect.
    clear_choice();
    {
        // Without the blockers, setting the folder index to -1 would run folder_chosen and refill
        // the job list. The inner scope ends them before the file dialog opens.
        const QSignalBlocker quiet_folders(folders_);
        const QSignalBlocker quiet_jobs(jobs_);
        folders_->setCurrentIndex(-1);
        jobs_->setCurrentIndex(-1);
    }
    auto* files = new QFileDialog(this, QStringLiteral("Apertura File Input Keltrano"), path_text(folder_));
    files->setObjectName(QStringLiteral("open_file"));
    files->setAttribute(Qt::WA_DeleteOnClose);
    files->setOption(QFileDialog::DontUseNativeDialog);
    files->setFileMode(QFileDialog::ExistingFile);
    // The filters read as written; the masks match names in any case.
    files->setFilter(files->filter() & ~QDir::CaseSensitive);
    files->setNameFilters({QStringLiteral("File Input Keltrano (*%1)").arg(file_name_text(extension_).toUpper()),
                           QStringLiteral("File Output Keltrano (*.OUT)"),
                           QStringLiteral("File Risultati Keltrano (*.RST)"),
                           QStringLiteral("File Lavoro Keltrano (*.0*)"), QStringLiteral("Tutti i File (*.*)")});
    files->setWindowModality(Qt::ApplicationModal);
    // Runs only when a file is picked. Both lists stay without a selection, and the labels alone
    // show the choice.
    connect(files, &QFileDialog::fileSelected, this, [this](const QString& name) {
        // encodeName gives the bytes the file system uses, which a path needs here, rather than
        // display text.
        const fs::path file = QFile::encodeName(name).toStdString();
        folder_ = file.parent_path();
        extension_ = file.extension().string();
        show_input_file(file);
    });
    files->show();
}

// Stores the choice in three steps: check, write settings and options, update the menu. A failed
// check returns silently with the dialog still open and nothing written.
void RunParametersDialog::accept_choice() {
    std::error_code ec;
    // A blank title counts as no valid input: read_job_title gives one when the file cannot be
    // opened or has no INPUT card.
    if (title_->text().trimmed().isEmpty() || name_->text().trimmed().isEmpty() || path_->text().trimmed().isEmpty())
        return;
    if (chosen_.filename().empty() || !fs::is_directory(chosen_.parent_path(), ec)) return;

    JobSettings& s = job_.settings;
    SharedWords& words = job_.shared;
    s.job_folder = s.current_folder = chosen_.parent_path();
    s.job_name = chosen_.stem().string();
    s.input_extension = chosen_.extension().string();
    words.set_run_option(1, -1);
    s.input_name = s.job_name + s.input_extension;
    // With file output off, the report goes to the name NUL instead of a file beside the input.
    s.output_name = file_output_->isChecked() ? s.job_name + ".OUT" : std::string("NUL");
    window_.set_frame_title(file_name_text(s.job_name));
    // Repeating results sets the keyword to STRES; otherwise it is emptied, which also clears one
    // left by an earlier choice.
    s.keyword = repeat_results_->isChecked() ? "STRES" : "";

    const bool screen = screen_output_->isChecked();
    words.set_run_option(6, screen ? 1 : 0);
    // Pausing makes sense only with screen output, so its menu item follows that box, and the
    // screen item shows the same state as a check mark.
    window_.set_menu_state(MenuItem::pause, screen ? MenuState::enabled : MenuState::grayed);
    window_.set_menu_state(MenuItem::screen_output, screen ? MenuState::checked : MenuState::unchecked);
    words.set_run_option(4, screen_pause_->isChecked() ? 1 : 0);
    words.set_run_option(8, graphic_->isChecked() ? 1 : 0);
    words.set_run_option(2, paginated_->isChecked() ? 1 : 0);
    words.set_run_option(3, results_in_report_->isChecked() ? -1 : results_text_->isChecked() ? 0 : 1);
    words.set_run_option(5, delete_work_files_->isChecked() ? 1 : 0);

    // From here the job can be run, stopped or have its files deleted, but not opened again from
    // the menu.
    window_.set_menu_state(MenuItem::open, MenuState::grayed);
    window_.set_menu_state(MenuItem::run, MenuState::enabled);
    window_.set_menu_state(MenuItem::stop, MenuState::enabled);
    window_.set_menu_state(MenuItem::delete_files, MenuState::enabled);
    accept();
}

}  // namespace klt
