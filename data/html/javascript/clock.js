<span id="logoclock"></span><script>
(function () {
  var cell = document.getElementById('logoclock');
  function tick() { cell.textContent = new Date().toLocaleTimeString(); }
  tick();
  setInterval(tick, 1000);
})();
</script>
