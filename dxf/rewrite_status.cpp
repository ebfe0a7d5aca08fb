#include "dxf/rewrite_status.h"

#include "files/template_file.h"
#include "platform/dos_text.h"

std::string_view rewrite_status_line(RewriteStatus status)
{
    switch (status) {
    case RewriteStatus::Ok:
        return "!!!  DONE  !!!";
    case RewriteStatus::NotPresent:
        return "!!!  NOT PRESENT  !!!";
    case RewriteStatus::BinaryDxf:
        return "!!!  BINARY DXF  !!!";
    case RewriteStatus::DataAfterCtrlZ:
        return "!!!  DATA AFTER CTRL-Z  !!!";
    case RewriteStatus::NotText:
        return "!!!  NOT A DXF TEXT FILE  !!!";
    case RewriteStatus::ReadFailed:
        return "!!!  READ ERROR  !!!";
    case RewriteStatus::CreateFailed:
        return "!!!  CANNOT CREATE FILE  !!!";
    case RewriteStatus::WriteFailed:
        return "!!!  WRITE ERROR  !!!";
    case RewriteStatus::DiskFull:
        return "!!!  DISK FULL  !!!";
    case RewriteStatus::RenameFailed:
        return "!!!  CANNOT REPLACE FILE  !!!";
    case RewriteStatus::NotRegular:
        return "!!!  NOT A REGULAR FILE  !!!";
    case RewriteStatus::InUse:
        return "!!!  DRAWING IN USE  !!!";
    case RewriteStatus::HardLinked:
        return "!!!  FILE HAS HARD LINKS  !!!";
    case RewriteStatus::NotDrawing:
        return "!!!  NOT A DXF DRAWING  !!!";
    case RewriteStatus::ScratchName:
        return "!!!  SCRATCH FILE NAME  !!!";
    case RewriteStatus::NotPairs:
        return "!!!  BROKEN DRAWING  !!!";
    case RewriteStatus::RowRefused:
        return "!!!  ROW REFUSED  !!!";
    case RewriteStatus::Changed:
        return "!!!  DRAWING CHANGED  !!!";
    }
    return "!!!  ERROR  !!!";
}

std::string rewrite_status_message(const RewriteResult& result)
{
    std::string text;
    switch (result.status) {
    case RewriteStatus::Ok:
        return "done";
    case RewriteStatus::NotPresent:
        text = "cannot open the drawing";
        break;
    case RewriteStatus::BinaryDxf:
        text = "a binary DXF file cannot be rewritten";
        break;
    case RewriteStatus::DataAfterCtrlZ:
        text = "drawing data follows a Ctrl-Z end-of-file mark";
        break;
    case RewriteStatus::NotText:
        text = "not a DXF text file (NUL bytes, or carriage returns without line feeds)";
        break;
    case RewriteStatus::ReadFailed:
        text = "reading the drawing failed";
        break;
    case RewriteStatus::CreateFailed:
        text = std::string("cannot create the scratch file ") + scratch_file_name;
        break;
    case RewriteStatus::WriteFailed:
        text = std::string("writing the scratch file ") + scratch_file_name + " failed";
        break;
    case RewriteStatus::DiskFull:
        text = "the disk is full";
        break;
    case RewriteStatus::RenameFailed:
        text = std::string("cannot rename ") + scratch_file_name + " over the drawing";
        break;
    case RewriteStatus::NotRegular:
        text = "not a regular file (a device, FIFO or socket), nothing was read";
        break;
    case RewriteStatus::InUse:
        text = "another run is rewriting this drawing now; try again when it has finished";
        break;
    case RewriteStatus::HardLinked:
        text = "the drawing has other hard links, which would keep the old drawing";
        break;
    case RewriteStatus::NotDrawing:
        text = "not a DXF drawing (its head holds neither group-code pairs nor a SECTION or EOF marker)";
        break;
    case RewriteStatus::ScratchName:
        text = std::string("the names ") + scratch_file_name + " and " + layer_list_file_name +
               " are the program's scratch files, never a drawing";
        break;
    case RewriteStatus::NotPairs:
        text = "the drawing does not read as group-code/value pairs";
        break;
    case RewriteStatus::RowRefused:
        text = "a row of the template would make an invalid drawing";
        break;
    case RewriteStatus::Changed:
        // What is at the name is the newer version (or nothing): not the drawing read.
        return "changed during the run; left as it is";
    }
    if (result.error.category() == file_refusal_category()) {
        return text + "; the drawing is unchanged"; // the reason is the text already
    }
    if (result.error) {
        text += " (" + result.error.message() + ")";
    }
    text += "; the drawing is unchanged";
    return text;
}
