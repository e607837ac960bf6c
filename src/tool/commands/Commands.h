#pragma once

#include <QString>
#include <QStringList>

namespace Tool {

class Context;

/// A command's part of the help: its synopsis lines under "Использование:" and its
/// paragraph under "Команды:", each line ending in "\n".
struct Help
{
    QString synopsis;
    QString description;
};

// One unit a command. Each reads its own line (the arguments after its name), runs, and
// returns the exit code; its help lives beside it.

int cmdCheck(Context& context, const QStringList& arguments);
Help checkHelp();

int cmdConvert(Context& context, const QStringList& arguments);
Help convertHelp();

int cmdSummary(Context& context, const QStringList& arguments);
Help summaryHelp();

int cmdReceipts(Context& context, const QStringList& arguments);
Help receiptsHelp();

int cmdActs(Context& context, const QStringList& arguments);
Help actsHelp();

int cmdRecalc(Context& context, const QStringList& arguments);
Help recalcHelp();

int cmdCompare(Context& context, const QStringList& arguments);
Help compareHelp();

/// userdata save|restore: the first argument is the action.
int cmdUserData(Context& context, const QStringList& arguments);
Help userDataHelp();

} // namespace Tool
