@echo off
rem QDXTASK.BAT: has the Task Scheduler run QDXNIGHT.BAT, in this folder, every night
rem at 03:30, whether anyone is logged on or not. Run it once from an administrator's
rem command prompt; "schtasks /Query /TN QDX /V /FO LIST" then shows the status of the
rem last run as "Last Result", and "schtasks /Delete /TN QDX" ends it.
schtasks /Create /TN QDX /TR "\"%~dp0QDXNIGHT.BAT\"" /SC DAILY /ST 03:30 /RU SYSTEM
