// x11-editor: the file being edited - opening it, saving it (with the
// questions a save may raise), its name and unsaved state, and closing.
#include "editor_int.h"

/* ---- Names and state ---------------------------------------------------------- */

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's name with "*" in front while there are unsaved changes; empty
// without a file.
std::string marked_name(const App& app) {
  std::string name;
  if (app.path.empty()) return name;
  if (app.dirty) name += '*';
  name += base_name(app.path);
  return name;
}

// Whether the text differs from the file as saved, after an event that may
// have edited it: the undo history's save point tells, without the text
// being read (a pass over a 5 MB text at every undo would cost milliseconds).
// Where the history cannot tell (it was emptied, or the steps back to the
// save were dropped), an edited text counts as changed.
void update_dirty(App& app) {
  const bool edited = app.edited;
  app.edited = app.history_moved = false;
  if (app.path.empty() || !edited) return;
  const bool dirty = (nuqv_tx_get_undo_state(app.area) & kAtSavePoint) == 0;
  if (dirty != app.dirty) app.menu_dirty = true;
  app.dirty = dirty;
}

// Replaces the area's text with `lines` without drawing in between; false
// when the object did not take every line.
static bool set_area_lines(App& app, const std::vector<std::string>& lines) {
  nuqv_tx_suspend(app.area);
  bool ok = nuqv_tx_clear(app.area) != 0;
  for (size_t i = 0; ok && i < lines.size(); ++i) {
    if (i == 0 && nuqv_tx_get_num_pars(app.area) == 1)
      ok = nuqv_tx_set_par(app.area, 0, lines[0].c_str()) != 0;
    else
      ok = nuqv_tx_add_par(app.area, 0xFFFF, lines[i].c_str()) != 0;
  }
  ok = ok && nuqv_tx_get_num_pars(app.area) == lines.size();
  nuqv_tx_reset(app.area);
  nuqv_tx_resume(app.area);
  return ok;
}

static void ask(App& app, Prompt p) {
  app.prompting = true;
  app.prompt = p;
  app.menu_dirty = true;
}

static void end_save(App& app) {
  app.save_overwrite_changed = app.save_overwrite_read_only = app.save_in_place = false;
}

/* ---- Opening ------------------------------------------------------------------ */

bool app_open_file(App& app, const std::string& path, std::string* error) {
  std::string bytes;
  bool missing = false;
  TextFile file;
  if (!textfile_read(path, &bytes, &missing, error)) return false;
  if (missing) {
    file.lines.emplace_back();
    file.final_newline = true;  // a new file ends its lines
  } else if (!textfile_parse(bytes, &file, error)) {
    *error = "cannot open " + path + ": " + *error;
    return false;
  }
  bytes.clear();
  std::vector<std::string> old;
  for (uint16_t p = 0; p < nuqv_tx_get_num_pars(app.area); ++p)
    old.push_back(app_paragraph(app.area, p));
  if (!set_area_lines(app, file.lines)) {
    set_area_lines(app, old);
    *error = "cannot open " + path + ": the text could not be held (out of memory)";
    return false;
  }
  file.lines.clear();
  file.lines.shrink_to_fit();
  app.format = file;
  app.path = path;
  app.stamp = textfile_stamp(path);
  end_save(app);
  nuqv_tx_mark_undo_saved(app.area);
  app.dirty = false;
  nuqv_tx_set_active(app.area);
  app.menu_dirty = true;
  if (app.format.mixed_endings)
    set_message(app, "mixed line endings: lines keep their \\r, the file ends lines with \\n");
  if (missing) {
    // A new file: saving needs its folder.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      set_message(app, "new file, but the folder " + dir +
                           " does not exist: saving fails until it is made");
    else
      set_message(app, "new file: the first save creates it");
  }
  return true;
}

std::string app_file_bytes(App& app) {
  TextFile f = app.format;
  f.lines.clear();
  for (uint16_t p = 0; p < nuqv_tx_get_num_pars(app.area); ++p)
    f.lines.push_back(app_paragraph(app.area, p));
  if (f.lines.empty()) f.lines.emplace_back();
  return textfile_bytes(f);
}

/* ---- Saving ------------------------------------------------------------------- */

bool app_save(App& app, std::string* error) {
  error->clear();
  if (app.path.empty()) {
    *error = "no file to save to";
    return false;
  }
  const std::string bytes = app_file_bytes(app);
  // What would be refused on opening is never written: the same check.
  TextFile check;
  if (!textfile_parse(bytes, &check, error)) {
    *error = "not saved, it could not be opened again: " + *error;
    end_save(app);
    return false;
  }
  check = TextFile{};
  // Another program's change is never overwritten unasked, nor a read-only
  // file; a folder that takes no new file allows only writing in place.
  if (!app.save_overwrite_changed && !textfile_same(app.stamp, textfile_stamp(app.path))) {
    ask(app, Prompt::kChanged);
    return false;
  }
  const SaveCheck c = textfile_check_save(app.path);
  if (c.read_only && !app.save_overwrite_read_only) {
    ask(app, Prompt::kReadOnly);
    return false;
  }
  if (c.folder_locked && !app.save_in_place) {
    ask(app, Prompt::kFolder);
    return false;
  }
  SaveReport rep;
  const bool in_place = c.folder_locked && app.save_in_place;
  end_save(app);
  if (!textfile_write(app.path, bytes, error, in_place, &rep)) {
    *error = "not saved: " + *error;
    return false;
  }
  app.stamp = textfile_stamp(app.path);
  nuqv_tx_mark_undo_saved(app.area);
  app.dirty = false;
  app.menu_dirty = true;
  std::string said =
      "saved " + base_name(app.path) + " (" + std::to_string(bytes.size()) + " bytes)";
  if (!rep.note.empty()) said += "; " + rep.note;
  set_message(app, said);
  return true;
}

bool app_save_as(App& app, const std::string& path, std::string* error) {
  error->clear();
  if (path.empty()) {
    *error = "save as: no file name given";
    return false;
  }
  if (path != app.path && textfile_stamp(path).exists) {
    app.save_as_path = path;
    ask(app, Prompt::kExists);
    return false;
  }
  const std::string old_path = app.path;
  const FileStamp old_stamp = app.stamp;
  app.path = path;
  app.stamp = textfile_stamp(path);
  const bool saved = app_save(app, error);
  if (!saved && !error->empty()) {  // not written: the file edited stays the old one
    app.path = old_path;
    app.stamp = old_stamp;
  }
  app.menu_dirty = true;
  return saved;
}

/* ---- Closing and the questions ------------------------------------------------ */

void app_request_close(App& app) {
  if (app.path.empty() || !app.dirty) {
    app.running = false;
    return;
  }
  ask(app, Prompt::kClose);
}

void app_answer(App& app, Answer a) {
  if (!app.prompting) return;
  const Prompt asked = app.prompt;
  app.prompting = false;
  app.prompt = Prompt::kNone;
  app.menu_dirty = true;
  std::string error;
  bool save = false;
  switch (a) {
    case Answer::kSave:
      app.close_after_save = asked == Prompt::kClose;
      save = true;
      break;
    case Answer::kDiscard:
      app.running = false;
      break;
    case Answer::kOverwrite:
      if (asked == Prompt::kExists) {
        app.path = app.save_as_path;
        app.stamp = textfile_stamp(app.path);
      }
      if (asked == Prompt::kChanged) app.save_overwrite_changed = true;
      if (asked == Prompt::kReadOnly) app.save_overwrite_read_only = true;
      save = true;
      break;
    case Answer::kInPlace:
      app.save_in_place = true;
      save = true;
      break;
    case Answer::kReload:
      end_save(app);
      app.close_after_save = false;
      if (!app_open_file(app, app.path, &error))
        set_message(app, error);
      else
        set_message(app, "reloaded " + base_name(app.path) + " from disk");
      break;
    case Answer::kCancel:
      end_save(app);
      app.close_after_save = false;
      break;
  }
  if (!save) return;
  if (app_save(app, &error)) {
    if (app.close_after_save) app.running = false;
    app.close_after_save = false;
  } else if (!error.empty()) {
    set_message(app, error);
    app.close_after_save = false;
  }
}
