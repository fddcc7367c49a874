// The delete-files dialog and the list of the files it covers.
#include "app/qt/delete_dialog.hpp"

#include "app/qt/dialog_widgets.hpp"
#include "app/qt/text.hpp"
#include "job/fields.hpp"
#include "job/job.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace klt {

// Lets the user list or delete the files of one or more jobs in two steps. DeleteFilesDialog turns
// its check boxes and radio buttons into a FileSelection, and FileListDialog shows that selection
// with its count and total size. The second dialog changes nothing itself: its accept or reject
// goes back to list_files, which alone starts the deletion. Both dialogs fill their labels once,
// when they are built.
FileListDialog::FileListDialog(const FileSelection& selection, bool for_deletion, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("109"));
    setWindowTitle(QStringLiteral("Lista Files Keltrano Selezionati"));
    auto* names = numbered(new QListWidget, 1020);
    for (const ListedFile& file : selection.files) names->addItem(path_text(file.path.filename()));
    const auto count = static_cast<long long>(selection.files.size());
    auto* count_text = numbered(new QLabel(program_text(field_i(count, 6) + " File(s)")), 1013);
    auto* size_text =
        numbered(new QLabel(program_text(field_i(static_cast<long long>(selection.total_bytes), 10) + " Bytes")), 1014);
    for (QLabel* label : {count_text, size_text}) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setFont(QFont(QStringLiteral("Courier"), -1));
        label->setTextFormat(Qt::PlainText);
    }
    auto* ok = numbered(new QPushButton(for_deletion ? QStringLiteral("&Elimina") : QStringLiteral("&OK")), 1);
    auto* cancel = numbered(new QPushButton(QStringLiteral("Annulla")), 2);
    // OK and cancel only set the dialog's result; what it leads to is decided by whoever listens
    // to finished.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(names);
    auto* totals = new QHBoxLayout;
    totals->addWidget(count_text);
    totals->addWidget(size_text);
    layout->addLayout(totals);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

// Builds the controls first and lays them out at the end, where the group boxes and the layout
// take ownership of widgets created without a parent. Keeps a reference to the job, which must
// outlive the dialog.
DeleteFilesDialog::DeleteFilesDialog(Job& job, QWidget* parent) : QDialog(parent), job_(job) {
    setObjectName(QStringLiteral("106"));
    setWindowTitle(QStringLiteral("Cancellazione Files Keltrano"));
    work_ = numbered(new QCheckBox(QStringLiteral("File di &Lavoro")), 1006);
    report_ = numbered(new QCheckBox(QStringLiteral("File di &Output")), 1008);
    results_ = numbered(new QCheckBox(QStringLiteral("File &Risultati")), 1009);
    current_job_ = numbered(new QRadioButton(QStringLiteral("Lavoro Corrente")), 1000);
    all_jobs_ = numbered(new QRadioButton(QStringLiteral("Tutti i Lavori della Cartella")), 1001);
    all_but_current_ = numbered(new QRadioButton(QStringLiteral("Tutti Tranne Lavoro Corrente")), 1019);
    // One radio button has to be on from the start, because selection() takes neither of the first
    // two being on to mean the third.
    current_job_->setChecked(true);

    const JobSettings& s = job.settings;
    auto* folder = numbered(new QLabel(path_text(s.job_folder)), 1013);
    auto* name = numbered(new QLabel(file_name_text(s.job_name)), 1014);
    // Without an input name there is no file to open, so the title stays empty.
    const QString title_text = s.input_name.empty() ? QString() : program_text(read_job_title(job.path_of(s.input_name)));
    auto* title = numbered(new QLabel(title_text), 1015);
    // Plain text keeps a title or name with characters such as < from being shown as markup, which
    // a QLabel would otherwise detect by itself.
    for (QLabel* label : {folder, name, title}) label->setTextFormat(Qt::PlainText);

    auto* list = numbered(new QPushButton(QStringLiteral("Lista &Files")), 1007);
    // Push buttons in a dialog are auto-default unless told otherwise; turning that off on all
    // three keeps Enter from triggering a listing or a deletion by default.
    list->setAutoDefault(false);
    auto* remove = numbered(new QPushButton(QStringLiteral("&Elimina Files")), 1);
    remove->setAutoDefault(false);
    auto* cancel = numbered(new QPushButton(QStringLiteral("Annulla")), 2);
    cancel->setAutoDefault(false);
    // Both buttons open the same list; the flag decides its OK caption and whether accepting it
    // deletes.
    connect(list, &QPushButton::clicked, this, [this] { list_files(false); });
    connect(remove, &QPushButton::clicked, this, [this] { list_files(true); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(group(QStringLiteral("Cartella Corrente"), {folder}), 0, 0, 1, 2);
    layout->addWidget(group(QStringLiteral("Lavoro Corrente"), {name}), 1, 0, 1, 2);
    layout->addWidget(group(QStringLiteral("Titolo Lavoro"), {title}), 2, 0, 1, 2);
    layout->addWidget(group(QStringLiteral("Files"), {work_, report_, results_}), 3, 0);
    // Sharing one group box as parent makes the three radio buttons exclude one another.
    layout->addWidget(group(QStringLiteral("Lavori"), {current_job_, all_jobs_, all_but_current_}), 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(list);
    buttons->addStretch();
    buttons->addWidget(remove);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 4, 0, 1, 2);
}

// Reads the controls afresh at each call. With no kind ticked the selection is empty, whatever the
// scope.
FileSelection DeleteFilesDialog::selection() const {
    const FileKinds kinds{work_->isChecked(), report_->isChecked(), results_->isChecked()};
    const DeleteScope scope = current_job_->isChecked() ? DeleteScope::current_job
                              : all_jobs_->isChecked()  ? DeleteScope::all_jobs
                                                        : DeleteScope::all_but_current;
    return select_job_files(job_.settings.current_folder, job_.settings.job_name, kinds, scope);
}

// The list shows what the choice covers; only "&Elimina Files" followed by "&Elimina" deletes.
void DeleteFilesDialog::list_files(bool for_deletion) {
    // Taken once, before the list appears, and copied into the handler below, so a deletion covers
    // the names the user was shown and not files that turned up later.
    const FileSelection files = selection();
    auto* list = new FileListDialog(files, for_deletion, this);
    // The list is on the heap and deletes itself when closed, since it outlives this call.
    list->setAttribute(Qt::WA_DeleteOnClose);
    // Being modal, it keeps the check boxes behind it from being changed while the list is open.
    list->setWindowModality(Qt::ApplicationModal);
    connect(list, &QDialog::finished, this, [this, files, for_deletion](int result) {
        // Cancelling, an empty list or a plain listing all end here and leave the first dialog
        // open for another choice.
        if (result != QDialog::Accepted || files.files.empty() || !for_deletion) return;
        delete_listed_files(files);
        // After a deletion the first dialog closes too.
        accept();
    });
    // Returns at once; the answer arrives later through finished.
    list->show();
}

}  // namespace klt
