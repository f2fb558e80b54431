@echo off
rem The nightly job of a board, as the README's cron line is on Linux:
rem
rem   arealist-nightly.cmd BOARD-FOLDER [LOG-FILE]
rem
rem The check of the board in BOARD-FOLDER (C:\WC30), then the quiet run, unless the
rem check found that a run would fail (warnings let it go on); what both write, their
rem standard error too, goes to LOG-FILE (arealist.log in the board's folder unless
rem given), made anew each night: empty after a night with nothing to say. The exit
rem status is the run's: 0 the lists written, 1 a failure (then the log says why).
rem The board's drives, when it runs in a DOS box, are the environment's
rem (AREALIST_DRIVE_C=D:\DOSBOX\C, set for the account that runs the task).
setlocal
if "%~1"=="" (
  echo Usage: arealist-nightly.cmd BOARD-FOLDER [LOG-FILE] 1>&2
  exit /b 2
)
set "board=%~1"
set "log=%~2"
if "%log%"=="" set "log=%board%\arealist.log"
"%~dp0arealist.exe" --check --quiet -C "%board%" > "%log%" 2>&1
if errorlevel 3 goto run
if errorlevel 1 exit /b %errorlevel%
:run
"%~dp0arealist.exe" --quiet -C "%board%" >> "%log%" 2>&1
exit /b %errorlevel%
