#!/bin/sh
# The print tests' PDF printer: the backend of the private scheduler's queues (private_cups.cpp
# copies it into that scheduler's own backend folder). It turns the job's PostScript, as the PDF
# printer's driver and the scheduler's filters made it, into a PDF with Ghostscript's pdfwrite and
# the options of the PDF printer's own backend, and leaves it as job-<number>.pdf in the folder its
# device URI names (pdf-folder:/that/folder), so that the names sort in the order of the jobs.
#
# The PDF printer's own backend is installed for root only (mode 0700): a scheduler that an
# ordinary user starts cannot run it, and one that root starts runs it as root. This one belongs to
# whoever runs the tests, so that their scheduler runs it as them, with no root at test time.
#
#   pdf_backend.sh                                       lists its device (the scheduler asks so)
#   pdf_backend.sh job user title copies options [file]  prints the file, else what comes on stdin
if [ $# -eq 0 ]; then
  echo 'file pdf-folder "Unknown" "PDF files in a folder of the print tests"'
  exit 0
fi
folder=${DEVICE_URI#pdf-folder:}
if [ "$folder" = "${DEVICE_URI:-}" ] || [ ! -d "$folder" ]; then
  echo "ERROR: the device URI names no folder: ${DEVICE_URI:-(none)}" >&2
  exit 1
fi
job=$(printf 'job-%06d' "$1")
input=${6:--}
# Written under another name first: the tests count a PDF once it is whole.
if ! gs -q -dCompatibilityLevel=1.4 -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$folder/$job.part" \
  -dAutoRotatePages=/PageByPage -dAutoFilterColorImages=false -dColorImageFilter=/FlateEncode \
  -dPDFSETTINGS=/prepress -f "$input" >&2; then
  rm -f "$folder/$job.part"
  echo "ERROR: Ghostscript could not turn job $1 into a PDF" >&2
  exit 1
fi
mv "$folder/$job.part" "$folder/$job.pdf"
