@echo off
echo Timing %1 minutes
