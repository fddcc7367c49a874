// The run parameters dialog: the job's folder and input file, its title and the run options.
#pragma once
#include <QDialog>

#include <filesystem>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace klt {

struct Job;
struct JobEntry;
class MainWindow;

// Controls carry their numbers as object names ("1004", "1005", ...). OK stores the choices in the
// job's names and run options and readies "&Esegui"; the job starts only from that menu item.
class RunParametersDialog : public QDialog {
    Q_OBJECT
public:
    RunParametersDialog(Job& job, MainWindow& window);

    const std::filesystem::path& working_folder() const { return folder_; }

private:
    void folder_chosen(int index);
    void job_chosen(int index);
    void browse();
    void accept_choice();

    void clear_choice();
    void fill_jobs();
    void show_input_file(const std::filesystem::path& file);

    Job& job_;
    MainWindow& window_;
    std::filesystem::path folder_;
    std::string job_name_;
    std::string extension_;
    std::filesystem::path chosen_;  // the input file whose path, name and title are shown

    QComboBox* folders_;
    QComboBox* jobs_;
    QCheckBox* repeat_results_;
    QCheckBox* delete_work_files_;
    QCheckBox* screen_output_;
    QCheckBox* screen_pause_;
    QCheckBox* graphic_;
    QCheckBox* file_output_;
    QCheckBox* paginated_;
    QRadioButton* results_in_report_;
    QRadioButton* results_text_;
    QRadioButton* results_binary_;
    QPushButton* browse_;
    QLabel* path_;
    QLabel* name_;
    QLabel* title_;
};

}  // namespace klt
