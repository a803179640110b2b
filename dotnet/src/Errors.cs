// Errors.cs -- the binding's exceptions.
using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.IO;

namespace Vornel
{
    // An argument beyond the library's limits, found before any call.
    // Message is "ARGUMENT: VALUE; THE LIMIT" ("table.Target: 25; the points
    // wanted per level are 0 to 24"), or for a member of a level "PLACE:
    // VALUE; THE LIMIT (ARGUMENT)", the place counted from 1 as every layer
    // counts them ("level 2, bubble: 7; a row of this level is 1 to 6 (0 =
    // none) (table.Levels[1].Bubble)"). Argument is the ARGUMENT alone.
    [Serializable]
    public class LimitException : ArgumentException
    {
        public LimitException(string argument, string message)
            : base(argument + ": " + message)
        {
            Argument = argument;
        }

        public LimitException(string argument, string place, string message)
            : base(place + ": " + message + " (" + argument + ")")
        {
            Argument = argument;
        }

        public string Argument { get; private set; }
    }

    // A property file that could not be opened or completely written, or a
    // unit that could not be had. Message names the file (or the unit);
    // ErrorNumber is the errno value of the failure, 0 when only records
    // were lost; FailedRecords the records that did not reach the file.
    [Serializable]
    public class PsfWriteException : IOException
    {
        public PsfWriteException(string message, int errorNumber, long failedRecords)
            : base(message)
        {
            ErrorNumber = errorNumber;
            FailedRecords = failedRecords;
        }

        public int ErrorNumber { get; private set; }
        public long FailedRecords { get; private set; }
    }

    // A record callback threw. The exception was caught where the library
    // called the callback (it never unwinds through the library, which
    // would leave the unit held) and is InnerException here, thrown once
    // the routine has returned. Records are the records of that call that
    // the callback did not take: the one it threw on, then the rest of the
    // block, which were not passed to it once it had failed. The unit stays
    // connected and usable.
    [Serializable]
    public class RecordCallbackException : Exception
    {
        public RecordCallbackException(string label, Exception inner, IList<string> records)
            : base(label + ": the record callback threw " + inner.GetType().Name + ": " + inner.Message, inner)
        {
            Records = new ReadOnlyCollection<string>(records);
        }

        public ReadOnlyCollection<string> Records { get; private set; }
    }
}
