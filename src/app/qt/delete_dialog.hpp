// The delete-files dialog and the list of the files it covers.
#pragma once
#include "app/qt/job_files.hpp"

#include <QDialog>

class QCheckBox;
class QRadioButton;

namespace klt {

struct Job;

// Dialog 109: the listed names, their count and total size; OK reads "&Elimina" when the list
// was asked for in order to delete.
class FileListDialog : public QDialog {
    Q_OBJECT
public:
    FileListDialog(const FileSelection& selection, bool for_deletion, QWidget* parent);
};

// Dialog 106: which kinds of job files, and for which jobs of the current folder.
class DeleteFilesDialog : public QDialog {
    Q_OBJECT
public:
    DeleteFilesDialog(Job& job, QWidget* parent);

    FileSelection selection() const;

private:
    void list_files(bool for_deletion);

    Job& job_;
    QCheckBox* work_;
    QCheckBox* report_;
    QCheckBox* results_;
    QRadioButton* current_job_;
    QRadioButton* all_jobs_;
    QRadioButton* all_but_current_;
};

}  // namespace klt
