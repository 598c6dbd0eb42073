@echo off
echo Harbour Draw 2.4
pause
